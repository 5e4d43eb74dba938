#include "CaptureCanvasInputFixture.h"

#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Capture/CaptureTool.h"
#include "Capture/CaptureToolButton.h"
#include "Platform/Cursors.h"
#include "Platform/Sim/SimCursors.h"

#include <QLabel>

#include <cmath>
#include <set>

using Kind = CaptureMark::Kind;
using Action = CaptureToolbar::Action;
using Command = CaptureToolbar::Action::Command;

class CaptureCanvasKeyTest : public CaptureCanvasInputFixture {
public:
    // A key held: one press, then `repeats` auto-repeated presses, then the release.
    void hold(Qt::Key k, int repeats, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyPress(canvas, k, mods);
        for (int i = 0; i < repeats; ++i) {
            QKeyEvent e(QEvent::KeyPress, k, mods, QString(), true);
            QApplication::sendEvent(canvas, &e);
        }
        QTest::keyRelease(canvas, k, mods);
    }
    QStringList calls;
    void wire()
    {
        canvas->onCopy = [this] { calls << QStringLiteral("copy"); };
        canvas->onCopyText = [this] { calls << QStringLiteral("copyText"); };
        canvas->onCopyColor = [this] { calls << QStringLiteral("copyColor"); };
        canvas->onSave = [this](bool as) { calls << QStringLiteral("save %1").arg(as); };
        canvas->onPin = [this] { calls << QStringLiteral("pin"); };
        canvas->onCancel = [this] { calls << QStringLiteral("cancel"); };
        canvas->onRestoreRegion = [this](bool older) { calls << QStringLiteral("restore %1").arg(older); };
        canvas->onStepCaptureHistory = [this](bool older) { calls << QStringLiteral("history %1").arg(older); };
    }
};

// --- Toolbar commands and styles -----------------------------------------------------------------

TEST_F(CaptureCanvasKeyTest, ToolCommands)
{
    make();
    std::vector<bool> placements;
    canvas->onPolygonMarkPlacementChanged = [&](bool on) { placements.push_back(on); };
    canvas->perform(Action::tool(Kind::polygon));
    EXPECT_FALSE(canvas->anchorPoints);  // no selection
    select(Rect(100, 100, 400, 300));
    canvas->perform(Action::tool(Kind::rectangle));
    EXPECT_EQ(canvas->tool, Kind::rectangle);
    canvas->perform(Action::tool(Kind::rectangle));
    EXPECT_FALSE(canvas->tool);
    canvas->perform(Action::tool(Kind::polygon));
    EXPECT_TRUE(canvas->isPlacingPolygonMark());
    canvas->anchorPoints = std::vector<Point>{{150, 150}};
    for (Command c : {Command::redo, Command::scroll, Command::pin, Command::save, Command::copy}) canvas->perform(Action::of(c));
    EXPECT_TRUE(canvas->isPlacingPolygonMark());
    canvas->perform(Action::of(Command::undo));
    EXPECT_TRUE(canvas->anchorPoints->empty());
    canvas->perform(Action::tool(Kind::polygon));
    EXPECT_FALSE(canvas->anchorPoints);
    EXPECT_EQ(placements, (std::vector<bool>{true, false}));
    // During a drag, nothing.
    press({200, 200});
    move({260, 260}, Qt::LeftButton);
    canvas->perform(Action::tool(Kind::polygon));
    EXPECT_FALSE(canvas->anchorPoints);
    release({260, 260});

    // Undo while a polyline is placed removes its last node.
    canvas->polylineNodes = {{150, 150}, {200, 200}};
    canvas->perform(Action::of(Command::undo));
    EXPECT_EQ(canvas->polylineNodes.size(), 1u);
    canvas->perform(Action::of(Command::cancel));
    EXPECT_TRUE(canvas->polylineNodes.empty());

    // Scroll with marks does nothing.
    int scrolls = 0;
    canvas->onScrollCapture = [&] { ++scrolls; };
    canvas->perform(Action::of(Command::scroll));
    EXPECT_EQ(scrolls, 1);
    canvas->annotations.marks = {mark(Kind::rectangle, {150, 150}, {200, 200})};
    canvas->perform(Action::of(Command::scroll));
    EXPECT_EQ(scrolls, 1);
}

TEST_F(CaptureCanvasKeyTest, CancelAndInvalidNumbersWhileTyping)
{
    make();
    wire();
    select(Rect(100, 100, 400, 300));
    canvas->beginText(mark(Kind::number, {200, 200}, {200, 200}), std::nullopt);
    canvas->textInput->setPlainText(QStringLiteral("7"));
    canvas->perform(Action::of(Command::cancel));
    EXPECT_TRUE(canvas->annotations.marks.empty());
    EXPECT_EQ(calls, QStringList{QStringLiteral("cancel")});
    canvas->beginText(mark(Kind::text, {200, 300}, {300, 300}), std::nullopt);
    canvas->textInput->setPlainText(QStringLiteral("kept"));
    canvas->perform(Action::of(Command::cancel));
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    EXPECT_EQ(canvas->annotations.marks[0].text, QStringLiteral("kept"));
    // An invalid number beeps and stays open for every command but cancel.
    canvas->beginText(mark(Kind::number, {200, 200}, {200, 200}), std::nullopt);
    canvas->textInput->setPlainText(QStringLiteral("x"));
    const int before = beeps();
    calls.clear();
    canvas->perform(Action::of(Command::copy));
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_TRUE(canvas->textInput);
    EXPECT_TRUE(calls.isEmpty());
    canvas->perform(Action::of(Command::cancel));
    EXPECT_FALSE(canvas->textInput);
}

TEST_F(CaptureCanvasKeyTest, StyleChanges)
{
    make();
    select(Rect(100, 100, 400, 300));
    const AnnotationStroke thick{AnnotationColor::green, AnnotationStroke::Width::thick};
    canvas->tool = Kind::pen;
    canvas->changeAnnotationStyle(AnnotationStyle::stroke(thick));
    EXPECT_EQ(canvas->toolFor(Kind::pen).style(), AnnotationStyle::stroke(thick));
    canvas->tool.reset();
    CaptureMark highlighter = mark(Kind::highlighter, {150, 150}, {200, 200});
    canvas->annotations.marks = {highlighter, mark(Kind::spotlight, {120, 120}, {140, 140}),
                                 mark(Kind::spotlight, {300, 300}, {350, 350})};
    canvas->selectedMark = 0;
    const AnnotationStroke thin{AnnotationColor::blue, AnnotationStroke::Width::thin};
    canvas->changeAnnotationStyle(AnnotationStyle::stroke(thin));
    EXPECT_EQ(canvas->toolFor(Kind::highlighter).style(), AnnotationStyle::stroke(thin));
    EXPECT_EQ(canvas->annotations.marks[0].stroke, thin);
    EXPECT_EQ(canvas->toolFor(Kind::pen).style(), AnnotationStyle::stroke(thick));
    // One undo step for every spotlight.
    const auto steps = canvas->annotations.past.size();
    canvas->changeAnnotationStyle(AnnotationStyle::spotlight({AnnotationSpotlightStyle::Shade::deep}));
    EXPECT_EQ(canvas->annotations.past.size(), steps + 1);
    EXPECT_EQ(canvas->annotations.marks[1].spotlightStyle.shade, AnnotationSpotlightStyle::Shade::deep);
    EXPECT_EQ(canvas->annotations.marks[2].spotlightStyle.shade, AnnotationSpotlightStyle::Shade::deep);
    // The cover tool's colour changes only the remembered colour.
    canvas->tool = Kind::cover;
    canvas->changeAnnotationStyle(AnnotationStyle::fill(AnnotationColor::white));
    EXPECT_EQ(canvas->toolFor(Kind::cover).style(), AnnotationStyle::fill(AnnotationColor::white));
    // Arrows are never polyline.
    canvas->tool = Kind::arrow;
    canvas->changeLineMode(AnnotationLineMode::polyline);
    EXPECT_EQ(canvas->toolFor(Kind::arrow).lineMode(), AnnotationLineMode::straight);
    canvas->changeLineMode(AnnotationLineMode::curve);
    EXPECT_EQ(canvas->toolFor(Kind::arrow).lineMode(), AnnotationLineMode::curve);

    // Centred alignment fixes an automatic width first; again changes nothing.
    canvas->tool.reset();
    CaptureMark text = mark(Kind::text, {150, 350}, {390, 350});
    text.text = QStringLiteral("hi");
    canvas->annotations.marks = {text};
    canvas->selectedMark = 0;
    AnnotationTextFormat centred;
    centred.alignment = AnnotationTextFormat::Alignment::center;
    const AnnotationLettering lettering = text.letteringStyle.value_or(AnnotationLettering{AnnotationColor::black});
    canvas->changeAnnotationStyle(AnnotationStyle::lettering(lettering, centred));
    EXPECT_TRUE(canvas->annotations.marks[0].hasFixedTextWidth);
    EXPECT_EQ(canvas->annotations.marks[0].end.x, text.bounds().maxX());
    const auto afterFirst = canvas->annotations.past.size();
    canvas->changeAnnotationStyle(AnnotationStyle::lettering(lettering, centred));
    EXPECT_EQ(canvas->annotations.past.size(), afterFirst);
}

TEST_F(CaptureCanvasKeyTest, StyleSteppingAlongTheNotches)
{
    make();
    select(Rect(100, 100, 400, 300));
    canvas->tool = Kind::rectangle;
    const auto strokeOf = [&](AnnotationStroke::Width::Case width) {
        return AnnotationStyle::stroke({AnnotationColor::red, width});
    };
    canvas->toolFor(Kind::rectangle).keepStyle(strokeOf(AnnotationStroke::Width::thin));
    key(Qt::Key_BracketLeft);
    EXPECT_EQ(canvas->toolFor(Kind::rectangle).style(), strokeOf(AnnotationStroke::Width::thin));
    EXPECT_FALSE(canvas->noticeView->isVisible());
    key(Qt::Key_BracketRight);
    EXPECT_EQ(canvas->toolFor(Kind::rectangle).style(), strokeOf(AnnotationStroke::Width::medium));
    EXPECT_TRUE(canvas->noticeView->isVisible());
    canvas->tool = Kind::cover;
    const auto cover = canvas->toolFor(Kind::cover).style();
    key(Qt::Key_BracketRight);
    EXPECT_EQ(canvas->toolFor(Kind::cover).style(), cover);
    // A bigger font shifts a mark back into the selection.
    canvas->tool.reset();
    CaptureMark text = mark(Kind::text, {430, 130}, {500, 130});
    text.text = QStringLiteral("corner");
    text.letteringStyle = AnnotationLettering{AnnotationColor::black, AnnotationLettering::Size::large};
    canvas->annotations.marks = {canvas->fitAnnotation(text)};
    canvas->selectedMark = 0;
    key(Qt::Key_BracketRight);
    key(Qt::Key_BracketRight);
    const Rect b = canvas->annotations.marks[0].bounds();
    EXPECT_EQ(canvas->annotations.marks[0].letteringStyle->size, AnnotationLettering::Size::largest);
    EXPECT_LE(b.maxX(), 500.0001);
    EXPECT_GE(b.minY(), 99.9999);
}

// --- The key table ---------------------------------------------------------------------------------

TEST_F(CaptureCanvasKeyTest, KeysAreUnusedWhileTypingOrWithThePopoverOpen)
{
    make();
    select(Rect(100, 100, 400, 300));
    canvas->openSizePopover();
    ASSERT_TRUE(canvas->loadedSizePopover->isVisible());
    EXPECT_FALSE(canvas->handleKey({18, 0, false}));
    canvas->closeSizePopover(true);
    canvas->beginText(mark(Kind::text, {200, 300}, {300, 300}), std::nullopt);
    EXPECT_FALSE(canvas->handleKey({18, 0, false}));
    EXPECT_FALSE(canvas->handleKey({53, 0, false}));
    canvas->finishText(false);
    EXPECT_TRUE(canvas->handleKey({18, 0, false}));
    EXPECT_EQ(canvas->tool, Kind::rectangle);
}

TEST_F(CaptureCanvasKeyTest, KeyTable)
{
    struct Case {
        const char* name;
        std::function<void(CaptureCanvasKeyTest&)> state;
        std::uint16_t code;
        std::uint64_t flags;
        bool repeat;
        bool used;
        std::function<void(CaptureCanvasKeyTest&)> check;
    };
    constexpr std::uint64_t cmd = EventFlag::command, ctl = EventFlag::control, shift = EventFlag::shift;
    const auto selected = [](CaptureCanvasKeyTest& t) { t.select(Rect(100, 100, 400, 300)); };
    const auto nothing = [](CaptureCanvasKeyTest&) {};
    const std::vector<Case> cases{
        {"digit without selection", nothing, 18, 0, false, false, [](auto& t) { EXPECT_FALSE(t.canvas->tool); }},
        {"digit selects the tool", selected, 26, 0, false, true, [](auto& t) { EXPECT_EQ(t.canvas->tool, Kind::text); }},
        {"digit in anchors swallowed", [](auto& t) { t.canvas->beginAnchors(); }, 18, 0, false, true,
         [](auto& t) {
             EXPECT_FALSE(t.canvas->tool);
             EXPECT_TRUE(t.canvas->anchorPoints);
         }},
        {"return copies once", selected, 36, 0, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"copy"}); }},
        {"return repeat ignored", selected, 36, 0, true, true, [](auto& t) { EXPECT_TRUE(t.calls.isEmpty()); }},
        {"shift C recognises", selected, 8, shift, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"copyText"}); }},
        {"C copies the colour", nothing, 8, 0, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"copyColor"}); }},
        {"C repeat used, nothing", nothing, 8, 0, true, true, [](auto& t) { EXPECT_TRUE(t.calls.isEmpty()); }},
        {"cmd S saves", selected, 1, cmd, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"save 0"}); }},
        {"ctl shift S saves as", selected, 1, ctl | shift, false, true,
         [](auto& t) { EXPECT_EQ(t.calls, QStringList{"save 1"}); }},
        {"F3 pins", selected, 99, 0, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"pin"}); }},
        {"F3 repeat", selected, 99, 0, true, true, [](auto& t) { EXPECT_TRUE(t.calls.isEmpty()); }},
        {"comma", nothing, 43, 0, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"history 1"}); }},
        {"period repeat", nothing, 47, 0, true, true, [](auto& t) { EXPECT_TRUE(t.calls.isEmpty()); }},
        {"R restores", nothing, 15, shift, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"restore 1"}); }},
        {"R after a mark",
         [](auto& t) {
             t.canvas->annotations.marks = {mark(Kind::rectangle, {1, 1}, {5, 5})};
         },
         15, 0, false, false, [](auto& t) { EXPECT_TRUE(t.calls.isEmpty()); }},
        {"P after a mark",
         [](auto& t) {
             t.canvas->annotations.marks = {mark(Kind::rectangle, {1, 1}, {5, 5})};
         },
         35, 0, false, false, [](auto& t) { EXPECT_FALSE(t.canvas->anchorPoints); }},
        {"P begins anchors", nothing, 35, 0, false, true, [](auto& t) { EXPECT_TRUE(t.canvas->anchorPoints); }},
        {"cmd Y unused", selected, 16, cmd, false, false, nothing},
        {"H hides the toolbar", selected, 4, 0, false, true,
         [](auto& t) {
             EXPECT_TRUE(t.canvas->toolbarHidden);
             EXPECT_EQ(t.canvas->noticeLabel->text(), QStringLiteral("已隐藏工具栏 · 按 H 恢复"));
         }},
        {"Tab without selection", nothing, 48, 0, false, true,
         [](auto& t) {
             EXPECT_TRUE(t.canvas->windowsOnly);
             EXPECT_EQ(t.canvas->noticeLabel->text(), QStringLiteral("只检测窗口 · Tab 切换"));
         }},
        {"Tab with a selection", selected, 48, 0, false, false, [](auto& t) { EXPECT_FALSE(t.canvas->windowsOnly); }},
        {"Esc with nothing cancels", nothing, 53, 0, false, true, [](auto& t) { EXPECT_EQ(t.calls, QStringList{"cancel"}); }},
        {"F1 toggles the hints", nothing, 122, 0, false, true,
         [](auto& t) { EXPECT_EQ(t.canvas->keyHintsSessionOverride, false); }},
        {"shift slash toggles the hints", nothing, 44, shift, false, true,
         [](auto& t) { EXPECT_EQ(t.canvas->keyHintsSessionOverride, false); }},
    };
    for (const Case& c : cases) {
        make();
        wire();
        c.state(*this);
        calls.clear();
        EXPECT_EQ(canvas->handleKey({c.code, c.flags, c.repeat}), c.used) << c.name;
        c.check(*this);
        if (::testing::Test::HasFailure()) ADD_FAILURE() << "in case " << c.name;
    }
}

// What a tool button's tooltip names is what the key does: each digit typed chooses the tool whose
// button names that digit, ten tools in all; the buttons of the others name no key.
TEST_F(CaptureCanvasKeyTest, EachDigitChoosesTheToolWhoseButtonNamesIt)
{
    make();
    select(Rect(100, 100, 400, 300));
    const CaptureToolbar* bar = canvas->toolbar();
    std::set<int> chosen;
    for (int digit = 0; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        canvas->tool.reset();
        key(Qt::Key(Qt::Key_0 + digit));
        ASSERT_TRUE(canvas->tool);
        const Kind kind = *canvas->tool;
        EXPECT_EQ(bar->button(Action::tool(kind))->toolTip(), kind.title() + QStringLiteral("  ") + QString::number(digit));
        chosen.insert(int(kind.value()));
    }
    EXPECT_EQ(chosen.size(), 10u);
    for (const Kind kind : {Kind::polygon, Kind::cover}) EXPECT_EQ(bar->button(Action::tool(kind))->toolTip(), kind.title());
}

TEST_F(CaptureCanvasKeyTest, HeldReturnCopiesOnceThroughQtEvents)
{
    make();
    wire();
    select(Rect(100, 100, 400, 300));
    hold(Qt::Key_Return, 5);
    hold(Qt::Key_C, 3);
    hold(Qt::Key_Period, 3);
    EXPECT_EQ(calls, (QStringList{"copy", "copyColor", "history 0"}));
    // Ctrl stands for Command.
    calls.clear();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{"copy"});
    // Tab reaches the canvas instead of moving the focus.
    canvas->setSelection(std::nullopt);
    key(Qt::Key_Tab);
    EXPECT_TRUE(canvas->windowsOnly);
    EXPECT_TRUE(canvas->hasFocus());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(canvas->windowsOnly);
}

TEST_F(CaptureCanvasKeyTest, UndoRestoresTheParkedStateAndDeletion)
{
    make();
    select(Rect(100, 100, 400, 300));
    canvas->annotations.marks = {mark(Kind::rectangle, {150, 150}, {200, 200})};
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas->selection());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 400, 300));
    EXPECT_EQ(canvas->annotations.marks.size(), 1u);
    // With a selection it undoes; Control+Y (Meta) redoes.
    canvas->annotations.change([](std::vector<CaptureMark>& marks) { marks.clear(); });
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->annotations.marks.size(), 1u);
    key(Qt::Key_Y, Qt::MetaModifier);
    EXPECT_TRUE(canvas->annotations.marks.empty());
    // Deleting a vertex of a triangle beeps and keeps it.
    canvas->setSelectionPolygon(*CapturePolygon::make({{100, 100}, {400, 100}, {250, 400}}));
    canvas->selectedAnchor = CaptureCanvas::AnchorSelection{CaptureCanvas::AnchorSelection::Region{1}};
    const int before = beeps();
    key(Qt::Key_Backspace);
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(canvas->polygon->vertices().size(), 3u);
}

TEST_F(CaptureCanvasKeyTest, ShiftDuringALineDragSnapsAtOnce)
{
    make();
    select(Rect(100, 100, 500, 400));
    canvas->tool = Kind::line;
    press({200, 200});
    move({300, 210}, Qt::LeftButton);
    EXPECT_EQ(canvas->draft->end, (Point{300, 210}));
    QTest::keyPress(canvas, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(canvas->snapAngles);
    EXPECT_NEAR(canvas->draft->end.y, 200, 1e-9) << canvas->draft->end.x;
    QTest::keyRelease(canvas, Qt::Key_Shift, Qt::NoModifier);
    release({300, 210});
}

// --- Direction keys --------------------------------------------------------------------------------

TEST_F(CaptureCanvasKeyTest, ArrowTapsAndHolds)
{
    make();
    select(Rect(100, 100, 50, 40));
    key(Qt::Key_Right);
    EXPECT_EQ(canvas->selection(), Rect(101, 100, 50, 40));
    QTest::keyPress(canvas, Qt::Key_Up);
    EXPECT_EQ(canvas->selection(), Rect(101, 101, 50, 40));
    sim->clock().advance(0.15);
    EXPECT_EQ(canvas->selection(), Rect(101, 101, 50, 40));
    sim->clock().advance(1.0 / 60 * 3);
    EXPECT_GE(canvas->selection()->minY(), 102);
    const double moved = canvas->selection()->minY();
    QTest::keyRelease(canvas, Qt::Key_Up);
    sim->clock().advance(1.0);
    EXPECT_EQ(canvas->selection()->minY(), moved);
    // The image edge.
    select(Rect(0, 100, 50, 40));
    key(Qt::Key_Left);
    EXPECT_EQ(canvas->selection(), Rect(0, 100, 50, 40));
    // Shift+down on a one-pixel-high selection.
    select(Rect(100, 100, 50, 1));
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 50, 1));
    // Ratio 2, Shift+up on 100 × 50.
    select(Rect(100, 100, 100, 50));
    canvas->lockedAspectRatio = 2;
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 102, 51));
}

TEST_F(CaptureCanvasKeyTest, PolygonHoldsAndStops)
{
    make();
    const auto triangle = *CapturePolygon::make({{100, 100}, {400, 100}, {250, 400}});
    canvas->setSelectionPolygon(triangle);
    canvas->refresh();
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(*canvas->polygon, triangle);
    QTest::keyPress(canvas, Qt::Key_Right);
    sim->clock().advance(0.5);
    EXPECT_TRUE(canvas->annotations.past.empty());
    QTest::keyRelease(canvas, Qt::Key_Right);
    EXPECT_EQ(canvas->annotations.past.size(), 1u);
    EXPECT_GT(canvas->polygon->vertices()[0].x, 110);
    // Command pressed during a hold stops it at once; so does losing the focus.
    const auto atStop = [&](auto stop) {
        QTest::keyPress(canvas, Qt::Key_Left);
        sim->clock().advance(0.3);
        stop();
        const auto where = *canvas->polygon;
        sim->clock().advance(0.5);
        EXPECT_EQ(*canvas->polygon, where);
        QTest::keyRelease(canvas, Qt::Key_Left);
    };
    atStop([&] { QTest::keyPress(canvas, Qt::Key_Control, Qt::ControlModifier); });
    QTest::keyRelease(canvas, Qt::Key_Control);
    atStop([&] { canvas->clearFocus(); });
}

TEST_F(CaptureCanvasKeyTest, LettersMoveTheKeyboardPointer)
{
    make();
    std::vector<std::pair<int, int>> nudges;
    canvas->onNudgePointer = [&](int dx, int dy) { nudges.emplace_back(dx, dy); };
    select(Rect(100, 100, 50, 40));
    key(Qt::Key_D);
    key(Qt::Key_W, Qt::ShiftModifier);
    key(Qt::Key_Left);
    EXPECT_EQ(nudges, (std::vector<std::pair<int, int>>{{1, 0}, {0, 10}}));
    EXPECT_EQ(canvas->selection(), Rect(99, 100, 50, 40));
}

TEST_F(CaptureCanvasKeyTest, KeyboardPointerIsDrawnAndTheSystemCursorHidden)
{
    make();
    SimCursors& cursors = sim->simCursors();
    canvas->nudgePointer({150.5, 250.5}, {150, 250});
    ASSERT_TRUE(canvas->keyboardCursorLayer);
    EXPECT_TRUE(canvas->hidSystemCursor);
    EXPECT_EQ(cursors.hiddenCount(), 1);
    // The system's crosshair (hot spot (8, 8) of 16 × 16 points) with its hot spot on the point;
    // the picture's corner on whole device pixels, within half a device pixel of the exact place.
    const QRectF g = canvas->keyboardCursorLayer->property("pictureRect").toRectF();
    const QPointF target = canvas->toWidget({150.5, 250.5});
    const double dpr = canvas->devicePixelRatioF();
    EXPECT_EQ(g.size(), QSizeF(16, 16));
    EXPECT_NEAR(g.x() + 8, target.x(), 0.5 / dpr + 1e-9);
    EXPECT_NEAR(g.y() + 8, target.y(), 0.5 / dpr + 1e-9);
    EXPECT_DOUBLE_EQ(g.x() * dpr, std::round(g.x() * dpr));
    EXPECT_DOUBLE_EQ(g.bottom() * dpr, std::round(g.bottom() * dpr));
    // A second nudge neither hides the pointer again nor rebuilds the picture.
    canvas->nudgePointer({160.5, 250.5}, {160, 250});
    EXPECT_EQ(cursors.hiddenCount(), 1);
    panel->hide();
    EXPECT_FALSE(canvas->hidSystemCursor);
    EXPECT_EQ(cursors.hiddenCount(), 0);
    // A shape the system has no picture of: the system pointer stays.
    panel->show();
    cursors.setMissing(Cursors::Shape::crosshair);
    canvas->nudgePointer({150.5, 250.5}, {150, 250});
    EXPECT_FALSE(canvas->keyboardCursorLayer);
    EXPECT_FALSE(canvas->hidSystemCursor);
    EXPECT_EQ(cursors.hiddenCount(), 0);
}
