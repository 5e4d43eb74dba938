#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureAnnotations.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureMark.h"
#include "Capture/CaptureTextLayout.h"
#include "Platform/Sim/SimHost.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace textinput {

// The input inside a window that has shortcuts of its own for the keys the input keeps, as the
// canvas has: any of them firing means a key escaped the input.
struct InputWindow {
    QWidget window;
    AnnotationTextInput* input = new AnnotationTextInput(&window);
    std::vector<bool> finishes;
    int windowShortcuts = 0;
    QShortcut* undoShortcut = nullptr;

    explicit InputWindow(CaptureMark::Kind kind, bool withFinish = true)
    {
        window.resize(320, 120);
        input->setGeometry(10, 10, 300, 60);
        input->prepare(kind);
        if (withFinish) input->finish = [this](bool commit) { finishes.push_back(commit); };
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                         QKeySequence(Qt::CTRL | Qt::Key_Z)}) {
            auto* shortcut = new QShortcut(keys, &window);
            QObject::connect(shortcut, &QShortcut::activated, &window, [this] { ++windowShortcuts; });
            QObject::connect(shortcut, &QShortcut::activatedAmbiguously, &window, [this] { ++windowShortcuts; });
            undoShortcut = shortcut;  // Command-Z comes last
        }
        window.show();
        window.activateWindow();
        input->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// One step of a typing session.
struct Step {
    enum Type { key, keys, preedit, commit } type;
    QString text;
    Qt::Key code = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Step typed(const QString& text) { return {Step::keys, text}; }
Step pressed(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { return {Step::key, {}, code, modifiers}; }
Step composing(const QString& text) { return {Step::preedit, text}; }
Step committed(const QString& text) { return {Step::commit, text}; }

void run(AnnotationTextInput* input, const Step& step)
{
    switch (step.type) {
    case Step::keys: QTest::keyClicks(input, step.text); break;
    case Step::key: QTest::keyClick(input, step.code, step.modifiers); break;
    case Step::preedit: {
        QInputMethodEvent event(step.text, {});
        QApplication::sendEvent(input, &event);
        break;
    }
    case Step::commit: {
        QInputMethodEvent event;
        event.setCommitString(step.text);
        QApplication::sendEvent(input, &event);
        break;
    }
    }
}

// The first dark pixel of `image` inside `area`: the leftmost inked column, and the topmost inked
// row among the columns of the first glyph (`glyphWidth` pixels from that column).
std::optional<QPoint> firstInk(const QImage& image, const QRect& area, int glyphWidth)
{
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    std::optional<int> left;
    for (int x = area.left(); x <= area.right() && !left; ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (dark(x, y)) {
                left = x;
                break;
            }
    if (!left) return std::nullopt;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = *left; x < *left + glyphWidth && x <= area.right(); ++x)
            if (dark(x, y)) return QPoint(*left, y);
    return std::nullopt;
}

// The runs of consecutive rows of `image` that hold a dark pixel, as (first row, last row).
std::vector<std::pair<int, int>> inkedBands(const QImage& image)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) inked = qGray(image.pixel(x, y)) < 128;
        if (!inked) continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

constexpr double sceneWidth = 320;
constexpr double sceneHeight = 140;

// The text mark as the final image draws it, on white, `scale` pixels per point.
QImage drawnMark(const CaptureMark& mark, double scale)
{
    QImage image(int(sceneWidth * scale), int(sceneHeight * scale), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(0, sceneHeight);
    painter.scale(1, -1);
    mark.draw(painter, nullptr);
    return image;
}

// The frame of the mark's box in the window (y down).
QRect boxFrame(const CaptureMark& mark)
{
    const Rect box = mark.bounds();
    return QRectF(box.minX(), sceneHeight - box.maxY(), box.width(), box.height()).toAlignedRect();
}

// An input set up as the canvas sets it up for `mark`, showing its text over its box.
std::unique_ptr<AnnotationTextInput> inputFor(const CaptureMark& mark)
{
    auto input = std::make_unique<AnnotationTextInput>();
    input->prepare(mark.kind);
    const AnnotationLettering lettering = CaptureTextLayout::lettering(mark);
    input->setFont(CaptureTextLayout::font(lettering.size.fontSize(), mark.textFormat.bold));
    QPalette palette = input->palette();
    palette.setColor(QPalette::Text, lettering.color.color());
    palette.setColor(QPalette::Base, lettering.color.contrastingInk());
    input->setPalette(palette);
    input->setPlainText(mark.text);
    input->setGeometry(boxFrame(mark));
    return input;
}

}  // namespace textinput

namespace textinput {

TEST(AnnotationTextInputTest, ReturnFinishesEscapeCancelsAndShiftReturnBreaksTextLines)
{
    SimHost::Scope sim;  // the kind's title is looked up in the interface language
    using Kind = CaptureMark::Kind;
    struct Row {
        std::string name;
        Kind kind;
        std::vector<Step> steps;
        QString text;
        std::vector<bool> finishes;
        bool withFinish = true;
    };
    const Row rows[] = {
        {"text: Shift-Return breaks the line",
         Kind::text,
         {typed("ab"), pressed(Qt::Key_Return, Qt::ShiftModifier), typed("c")},
         "ab\nc",
         {}},
        {"text: Return finishes once", Kind::text, {typed("ab"), pressed(Qt::Key_Return)}, "ab", {true}},
        {"text: keypad Enter finishes", Kind::text, {typed("ab"), pressed(Qt::Key_Enter, Qt::KeypadModifier)}, "ab", {true}},
        {"text: Shift-keypad-Enter breaks the line",
         Kind::text,
         {typed("ab"), pressed(Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier)},
         "ab\n",
         {}},
        {"text: Escape cancels", Kind::text, {typed("ab"), pressed(Qt::Key_Escape)}, "ab", {false}},
        {"text: Shift-Escape cancels too", Kind::text, {typed("ab"), pressed(Qt::Key_Escape, Qt::ShiftModifier)}, "ab", {false}},
        {"text: Control-Shift-Return goes to the text edit",
         Kind::text,
         {typed("ab"), pressed(Qt::Key_Return, Qt::MetaModifier | Qt::ShiftModifier)},
         "ab",
         {}},
        {"text: Option-Return goes to the text edit",
         Kind::text,
         {typed("ab"), pressed(Qt::Key_Return, Qt::AltModifier)},
         "ab",
         {}},
        {"number: Shift-Return finishes and inserts nothing",
         Kind::number,
         {typed("12"), pressed(Qt::Key_Return, Qt::ShiftModifier)},
         "12",
         {true}},
        {"number: Return finishes", Kind::number, {typed("12"), pressed(Qt::Key_Return)}, "12", {true}},
        // No input method runs here to take the confirming Return, so the text edit's own handling
        // gets it and breaks the line, as it does for every key while composing.
        {"pinyin: the Return that confirms a candidate does not finish",
         Kind::text,
         {composing("zhong"), pressed(Qt::Key_Return), committed(QStringLiteral("中")), pressed(Qt::Key_Return)},
         QStringLiteral("\n中"),
         {true}},
        {"without finish nothing happens",
         Kind::text,
         {typed("ab"), pressed(Qt::Key_Return), pressed(Qt::Key_Escape)},
         "ab",
         {},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputWindow scene(row.kind, row.withFinish);
        for (const Step& step : row.steps) run(scene.input, step);
        EXPECT_EQ(scene.input->toPlainText(), row.text);
        EXPECT_EQ(scene.finishes, row.finishes);
        EXPECT_EQ(scene.windowShortcuts, 0);
        EXPECT_FALSE(scene.input->isComposing());
    }
}

TEST(AnnotationTextInputTest, CommandZUndoesTypingOnlyAndNeverTheMarks)
{
    SimHost::Scope sim;
    InputWindow scene(CaptureMark::Kind::text);
    CaptureAnnotations annotations;
    annotations.change([](std::vector<CaptureMark>& marks) { marks.push_back(CaptureMark{}); });
    annotations.change([](std::vector<CaptureMark>& marks) { marks.front().end = {40, 30}; });
    // The window's own Command-Z would undo a mark.
    QObject::connect(scene.undoShortcut, &QShortcut::activated, &scene.window, [&] { annotations.undo(); });
    const CaptureAnnotations before = annotations;

    QTest::keyClicks(scene.input, "ab");
    ASSERT_EQ(scene.input->toPlainText(), "ab");
    QTest::keyClick(scene.input, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(scene.input->toPlainText(), "");
    EXPECT_EQ(annotations, before);
    EXPECT_EQ(annotations.past.size(), 2U);
    EXPECT_EQ(scene.windowShortcuts, 0);
}

TEST(AnnotationTextInputTest, ANumberInputIsOneClippedLineNamedAfterItsKind)
{
    SimHost::Scope sim;
    AnnotationTextInput number;
    number.prepare(CaptureMark::Kind::number);
    EXPECT_FALSE(number.allowsManualLineBreak);
    EXPECT_EQ(number.lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(number.accessibleName(), QStringLiteral("步骤序号"));
    EXPECT_EQ(number.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    AnnotationTextInput text;
    text.prepare(CaptureMark::Kind::text);
    EXPECT_TRUE(text.allowsManualLineBreak);
    EXPECT_EQ(text.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_FALSE(text.acceptRichText());
    EXPECT_TRUE(text.isUndoRedoEnabled());
    // Pasted rich text arrives as plain text.
    text.insertHtml(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(text.toPlainText(), "bold");
}

// The typed text sits where the mark will draw it: the first glyph's ink of the input placed over
// the box and of the drawn mark fall on the same pixel (within one), at scale 1 and 2.
TEST(AnnotationTextInputTest, TheInputLinesUpWithTheDrawnMark)
{
    SimHost::Scope sim;
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::text;
    mark.text = QStringLiteral("标注 Text");
    mark.start = {24, 110};
    mark.end = {24 + 10 + 220, 110};
    mark.letteringStyle = AnnotationLettering{AnnotationColor::black, AnnotationLettering::Size::regular};
    const QRect frame = boxFrame(mark);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage drawn = drawnMark(mark, scale);
        const std::unique_ptr<AnnotationTextInput> input = inputFor(mark);
        QImage typed(drawn.size(), QImage::Format_ARGB32);
        typed.setDevicePixelRatio(scale);
        typed.fill(Qt::white);
        input->render(&typed, frame.topLeft());

        const QRect area(int(frame.x() * scale), int(frame.y() * scale), int(frame.width() * scale), int(frame.height() * scale));
        const int glyphWidth = int(14 * scale);
        const std::optional<QPoint> drawnInk = firstInk(drawn, area, glyphWidth);
        const std::optional<QPoint> typedInk = firstInk(typed, area, glyphWidth);
        ASSERT_TRUE(drawnInk && typedInk);
        EXPECT_LE(std::abs(drawnInk->x() - typedInk->x()), 1) << drawnInk->x() << " " << typedInk->x();
        EXPECT_LE(std::abs(drawnInk->y() - typedInk->y()), 1) << drawnInk->y() << " " << typedInk->y();

        // A second line follows at the same spacing: the inked bands of rows match.
        CaptureMark twoLines = mark;
        twoLines.text = QStringLiteral("标注 Text\n第二行 line");
        const QImage drawnLines = drawnMark(twoLines, scale);
        const std::unique_ptr<AnnotationTextInput> linesInput = inputFor(twoLines);
        QImage typedLines(drawnLines.size(), QImage::Format_ARGB32);
        typedLines.setDevicePixelRatio(scale);
        typedLines.fill(Qt::white);
        linesInput->render(&typedLines, boxFrame(twoLines).topLeft());
        const std::vector<std::pair<int, int>> drawnBands = inkedBands(drawnLines);
        const std::vector<std::pair<int, int>> typedBands = inkedBands(typedLines);
        ASSERT_EQ(drawnBands.size(), 2U);
        ASSERT_EQ(typedBands.size(), 2U);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_LE(std::abs(drawnBands[i].first - typedBands[i].first), 1);
            EXPECT_LE(std::abs(drawnBands[i].second - typedBands[i].second), 1);
        }
    }
}

}  // namespace textinput
