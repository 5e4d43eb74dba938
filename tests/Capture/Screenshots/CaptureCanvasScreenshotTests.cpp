// The capture canvas as a user sees it, over a generated desktop photo: every state of the chrome,
// written to build/screenshots/capture/canvas-*.png (offscreen platform).
#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CaptureOverlayViews.h"
#include "Capture/CapturePanel.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include "Extraction/CaptureRedaction.h"
#include "Base/SerialQueue.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr double deskWidth = 1440;
constexpr double deskHeight = 900;

// A desktop: a wallpaper gradient, three windows with title bars, English and Chinese text and
// colour blocks. Windows are given top-down; `windowRects` gives them in canvas points (y up).
QImage desktopPhoto()
{
    QImage image(int(deskWidth), int(deskHeight), QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient wallpaper(0, 0, deskWidth, deskHeight);
    wallpaper.setColorAt(0, QColor(58, 96, 150));
    wallpaper.setColorAt(1, QColor(140, 90, 150));
    p.fillRect(image.rect(), wallpaper);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(14);
    p.setFont(font);
    const auto window = [&](QRectF r, const QString& title, int hue) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(248, 248, 250));
        p.drawRoundedRect(r, 10, 10);
        p.setBrush(QColor(226, 228, 234));
        p.drawRoundedRect(QRectF(r.x(), r.y(), r.width(), 30), 10, 10);
        p.fillRect(QRectF(r.x(), r.y() + 20, r.width(), 10), QColor(226, 228, 234));
        p.setPen(QColor(40, 44, 52));
        p.drawText(QRectF(r.x(), r.y(), r.width(), 30), Qt::AlignCenter, title);
        for (int i = 0; i < 6; ++i)
            p.drawText(QPointF(r.x() + 20, r.y() + 60 + 26 * i),
                       i % 2 ? QStringLiteral("联系电话 138 0013 %1 · 邮箱 demo%1@example.com").arg(1000 + i)
                             : QStringLiteral("Line %1 — the quick brown fox 敏捷的狐狸").arg(i + 1));
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv((hue + 50 * i) % 360, 170, 230));
            p.drawRoundedRect(QRectF(r.x() + 20 + 70 * i, r.bottom() - 90, 56, 56), 8, 8);
        }
    };
    window(QRectF(80, 60, 620, 420), QStringLiteral("文稿 — Notes"), 0);
    window(QRectF(760, 120, 600, 380), QStringLiteral("邮件 Mail"), 120);
    window(QRectF(300, 520, 700, 330), QStringLiteral("终端 Terminal"), 240);
    return image;
}

Rect fromTop(double x, double y, double w, double h) { return Rect(x, deskHeight - y - h, w, h); }

CaptureMark makeMark(CaptureMark::Kind kind, Point start, Point end)
{
    CaptureMark m;
    m.kind = kind;
    m.start = start;
    m.end = end;
    return m;
}

}  // namespace

class CanvasShots : public ::testing::Test {
protected:
    CanvasShots() : folder(QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"))) { }
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        // The toolbar's glyphs from the bundle.
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    }
    ~CanvasShots() override { CaptureCanvas::setRedactionDetectorForTesting({}); }

    CaptureCanvas& make()
    {
        const std::vector<Rect> rects{fromTop(80, 60, 620, 420), fromTop(760, 120, 600, 380), fromTop(300, 520, 700, 330)};
        canvas = new CaptureCanvas(CaptureImage{desktopPhoto(), {deskWidth, deskHeight}}, CaptureMode::image, rects, {},
                                   std::nullopt, true, 1.0);
        panel = std::make_unique<CapturePanel>(nullptr, canvas);
        panel->resize(int(deskWidth), int(deskHeight));
        panel->show();
        canvas->refresh();
        QApplication::processEvents();
        return *canvas;
    }
    // The panel as drawn (in its pixels, top-left origin), also saved for a reviewer.
    QImage shoot(const QString& name)
    {
        QApplication::processEvents();
        const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/canvas-") + name + QStringLiteral(".png")));
        return image;
    }
    void select(const Rect& r)
    {
        canvas->setSelection(r);
        canvas->refresh();
    }

    SimHost::Scope sim;
    QString folder;
    CaptureCanvas* canvas = nullptr;
    std::unique_ptr<CapturePanel> panel;
};

TEST_F(CanvasShots, HoverAndSelection)
{
    make();
    shoot(QStringLiteral("1-dimmed"));
    canvas->hoverChain = {fromTop(100, 120, 300, 60), fromTop(80, 60, 620, 420), canvas->bounds()};
    canvas->hoverLevel = 1;
    canvas->refresh();
    EXPECT_TRUE(canvas->dimensions->text().endsWith(QStringLiteral("· 2/3")));
    shoot(QStringLiteral("2-hovered-window"));
    canvas->hoverChain.clear();
    canvas->lockedAspectRatio = 16.0 / 9;
    select(fromTop(760, 120, 600, 380));
    shoot(QStringLiteral("3-selection"));
    canvas->lockedAspectRatio.reset();
    select(fromTop(300, 700, 700, 180));
    shoot(QStringLiteral("4-selection-near-bottom"));
}

TEST_F(CanvasShots, LoupeKeyHintsNoticeAndPopover)
{
    make();
    canvas->pointer = Point{400, 600};
    canvas->refresh();
    EXPECT_TRUE(canvas->loupe->isVisible());
    shoot(QStringLiteral("5-loupe-and-hints-no-selection"));
    canvas->pointer.reset();
    select(fromTop(760, 120, 600, 380));
    shoot(QStringLiteral("6-hints-selection"));
    canvas->tool = CaptureMark::Kind::rectangle;
    canvas->refresh();
    shoot(QStringLiteral("7-hints-tool"));
    canvas->tool.reset();
    canvas->showNotice(QStringLiteral("已锁定比例 16 : 9 · 拖动框选"));
    shoot(QStringLiteral("8-notice"));
    canvas->dismissNotice();
    canvas->openSizePopover();
    shoot(QStringLiteral("9-size-popover"));
}

TEST_F(CanvasShots, EveryMarkAndItsHandles)
{
    using Kind = CaptureMark::Kind;
    make();
    const Rect s = fromTop(60, 40, 1000, 560);
    select(s);
    auto& marks = canvas->annotations.marks;
    const auto at = [&](double x, double y) { return Point{s.minX() + x, s.maxY() - y}; };
    const QImage unmarked = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    marks.push_back(makeMark(Kind::arrow, at(40, 60), at(220, 140)));
    CaptureMark line = makeMark(Kind::line, at(40, 180), at(240, 180));
    line.stroke.color = AnnotationColor::blue;
    marks.push_back(line);
    marks.push_back(makeMark(Kind::rectangle, at(280, 40), at(420, 140)));
    CaptureMark ellipse = makeMark(Kind::ellipse, at(460, 40), at(600, 140));
    ellipse.stroke.color = AnnotationColor::green;
    marks.push_back(ellipse);
    CaptureMark pen = makeMark(Kind::pen, at(640, 60), at(800, 120));
    for (int i = 0; i <= 16; ++i) pen.freehandPoints.push_back(at(640 + 10 * i, 90 + 30 * std::sin(i / 2.0)));
    marks.push_back(pen);
    CaptureMark highlighter = makeMark(Kind::highlighter, at(40, 240), at(300, 240));
    highlighter.stroke = {AnnotationColor::orange, AnnotationStroke::Width::medium};
    marks.push_back(highlighter);
    CaptureMark poly = makeMark(Kind::polygon, at(340, 200), at(480, 320));
    poly.polygon = CapturePolygon::make({at(340, 320), at(410, 200), at(480, 320)});
    marks.push_back(poly);
    marks.push_back(makeMark(Kind::mosaic, at(520, 200), at(700, 280)));
    marks.push_back(makeMark(Kind::cover, at(740, 200), at(900, 260)));
    marks.push_back(makeMark(Kind::spotlight, at(40, 340), at(300, 500)));
    CaptureMark text = makeMark(Kind::text, at(360, 360), at(620, 360));
    text.text = QStringLiteral("文字标注 Text box");
    marks.push_back(text);
    CaptureMark number = makeMark(Kind::number, at(700, 420), at(700, 420));
    number.number = 3;
    marks.push_back(number);
    canvas->selectedMark = 1;
    canvas->refresh();
    const QImage lineSelected = shoot(QStringLiteral("10-marks-selected-line"));
    canvas->selectedMark = 10;
    canvas->refresh();
    const QImage textSelected = shoot(QStringLiteral("11-marks-text-box"));

    // In the panel's pixels a mark's point (x, y) of the selection lies at (60 + x, 40 + y).
    // Colours are compared as the 8-bit pixels they are drawn with.
    const auto pixel = [](const QImage& image, int x, int y) { return image.pixelColor(60 + x, 40 + y); };
    const auto rgb = [](const QColor& c) { return QColor(c.rgb()); };
    const QColor red = rgb(AnnotationColor(AnnotationColor::red).color()),
                 blue = rgb(AnnotationColor(AnnotationColor::blue).color()),
                 green = rgb(AnnotationColor(AnnotationColor::green).color());
    for (const QImage* image : {&lineSelected, &textSelected}) {
        SCOPED_TRACE(image == &lineSelected ? "line selected" : "text box selected");
        // Each stroke in its colour where it runs: the arrow's middle, the line, the
        // rectangle's left edge, the ellipse's leftmost point, the pen's start, the badge.
        EXPECT_EQ(pixel(*image, 130, 100), red);
        EXPECT_EQ(pixel(*image, 140, 180), blue);
        EXPECT_EQ(pixel(*image, 280, 90), red);
        EXPECT_EQ(pixel(*image, 460, 90), green);
        EXPECT_EQ(pixel(*image, 640, 90), red);
        EXPECT_EQ(pixel(*image, 700, 412), red);
        // The highlighter tints orange; the cover is one solid colour; inside the rectangle the
        // photo shows, dimmed by the spotlight, which leaves its own area as the photo is.
        const QColor tinted = pixel(*image, 170, 240);
        EXPECT_GT(tinted.red(), tinted.blue() + 50) << tinted.name().toStdString();
        EXPECT_EQ(pixel(*image, 760, 210), pixel(*image, 880, 250));
        EXPECT_LT(pixel(*image, 760, 210).lightness(), 40);
        EXPECT_LT(pixel(*image, 350, 90).lightness(), pixel(unmarked, 350, 90).lightness() - 40);
        EXPECT_EQ(pixel(*image, 60, 360), pixel(unmarked, 60, 360));
        // The mosaic: a few blocks of one colour each over its area; where the wallpaper's
        // gradient shows in the photo (right of the window), fewer colours than the photo has.
        std::set<QRgb> mosaicColours, gradient, overGradient;
        for (int y = 205; y < 275; ++y)
            for (int x = 525; x < 695; ++x) {
                mosaicColours.insert(pixel(*image, x, y).rgb());
                if (x >= 645) {
                    gradient.insert(pixel(unmarked, x, y).rgb());
                    overGradient.insert(pixel(*image, x, y).rgb());
                }
            }
        EXPECT_LT(mosaicColours.size(), 10u);
        EXPECT_LT(overGradient.size(), gradient.size());
        // The text box: its words in dark ink on its light background.
        int ink = 0;
        for (int y = 362; y < 392; ++y)
            for (int x = 362; x < 520; ++x) ink += pixel(*image, x, y).lightness() < 90;
        EXPECT_GT(ink, 150);
    }
    // The selected mark's handles: white dots on the line's ends, and none there once the text box
    // is the one selected, whose side handles then show in the selection's blue.
    EXPECT_EQ(pixel(lineSelected, 40, 180), QColor(Qt::white));
    EXPECT_EQ(pixel(lineSelected, 240, 180), QColor(Qt::white));
    EXPECT_EQ(pixel(textSelected, 40, 180), blue);
    EXPECT_EQ(pixel(textSelected, 240, 180), blue);
    const QColor handle = pixel(textSelected, 358, 379), none = pixel(lineSelected, 358, 379);
    EXPECT_TRUE(handle.blue() > 200 && handle.red() < 60) << handle.name().toStdString();
    EXPECT_FALSE(none.blue() > 200 && none.red() < 60) << none.name().toStdString();
}

TEST_F(CanvasShots, TypingATextAndANumber)
{
    make();
    select(fromTop(80, 60, 620, 420));
    QApplication::processEvents();
    const QImage plain = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    CaptureMark number = makeMark(CaptureMark::Kind::number, {500, 600}, {500, 600});
    number.number = 7;
    canvas->annotations.marks.push_back(number);
    CaptureMark text = makeMark(CaptureMark::Kind::text, {150, 700}, {450, 700});
    text.text = QStringLiteral("正在输入 typing…");
    canvas->beginText(text, std::nullopt);
    const QImage typingText = shoot(QStringLiteral("14-typing-text"));
    canvas->finishText(true);
    canvas->beginText(number, 0);
    const QImage typingNumber = shoot(QStringLiteral("15-typing-number"));

    // Where the typed words change the photo at the text's place (canvas y 700 is the panel's
    // row 200): pixels other than the photo's, in dark ink.
    const auto ink = [&](const QImage& image) {
        int dark = 0;
        for (int y = 203; y < 235; ++y)
            for (int x = 152; x < 320; ++x)
                dark += image.pixel(x, y) != plain.pixel(x, y) && image.pixelColor(x, y).lightness() < 90;
        return dark;
    };
    // Colours are compared as the 8-bit pixels they are drawn with.
    const QColor red(AnnotationColor(AnnotationColor::red).color().rgb());
    // While the text is typed: its words in the editor, whose frame shows; the badge beside.
    EXPECT_GT(ink(typingText), 150);
    EXPECT_EQ(typingText.pixelColor(155, 200), QColor(10, 118, 250));
    EXPECT_EQ(typingText.pixelColor(495, 300), red);
    // Once finished the words stay, without the editor's frame; typing on the badge replaces it
    // with the number's editor, its digit selected.
    EXPECT_GT(ink(typingNumber), 150);
    EXPECT_NE(typingNumber.pixelColor(155, 200), QColor(10, 118, 250));
    EXPECT_NE(typingNumber.pixelColor(495, 300), red);
    const QColor selected = typingNumber.pixelColor(495, 300);
    EXPECT_TRUE(selected.blue() > 150 && selected.red() < 100) << selected.name().toStdString();
}

TEST_F(CanvasShots, RedactionFrames)
{
    make();
    CaptureCanvas::setRedactionDetectorForTesting([](const QImage&, Duration, const std::function<bool()>&) {
        return std::optional<std::vector<std::array<double, 4>>>(
            std::vector<std::array<double, 4>>{{20, 300, 260, 22}, {20, 248, 260, 22}});
    });
    select(fromTop(80, 60, 620, 420));
    canvas->toggleRedaction();
    CaptureRedaction::queue().sync([] {});
    QApplication::processEvents();
    ASSERT_TRUE(canvas->redaction);
    EXPECT_EQ(canvas->redactionCandidates().size(), 2u);
    shoot(QStringLiteral("12-redaction"));
}

TEST_F(CanvasShots, DocumentModeWithItsToolbar)
{
    QImage image = desktopPhoto().copy(80, 60, 620, 420);
    CaptureAnnotations doc;
    doc.marks.push_back(makeMark(CaptureMark::Kind::rectangle, {40, 40}, {300, 200}));
    QWidget host;
    host.resize(620, 420 + 90);
    auto* document = new CaptureCanvas(CaptureImage{image, {620, 420}}, CaptureMode::image, {}, {}, doc, false, std::nullopt,
                                       &host);
    document->move(0, 0);
    CaptureToolbar* bar = document->toolbar();
    bar->setParent(&host);
    bar->fit(600);
    bar->move(10, 430);
    bar->show();
    host.show();
    QApplication::processEvents();
    ASSERT_TRUE(host.grab().toImage().save(folder + QStringLiteral("/canvas-13-document.png")));
}

// The lock symbol of the size label is drawn by a colour emoji font, not as a missing glyph.
TEST(CanvasGlyphs, TheLockSymbolHasAGlyph)
{
    SimHost::Scope sim;
    QLabel label(QStringLiteral("🔒"));
    QFont font = label.font();
    font.setPixelSize(32);
    label.setFont(font);
    label.setStyleSheet(QStringLiteral("background: white; color: black"));
    label.resize(60, 60);
    const QImage shot = label.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - c.blue()) > 40 || std::abs(c.green() - c.blue()) > 40) ++coloured;
        }
    EXPECT_GT(coloured, 50);
}

// Pointer and key input as the user sees it happen.
TEST_F(CanvasShots, PointerAndKeyInput)
{
    using Kind = CaptureMark::Kind;
    make();
    // Anchors of a polygon selection with the hint card and the live segment; then closed.
    canvas->beginAnchors();
    for (const Point p : {Point{300, 700}, Point{700, 760}, Point{820, 420}}) canvas->mouseDown(p, Qt::NoModifier, 1);
    canvas->hover({420, 380});
    shoot(QStringLiteral("input-1-anchors"));
    canvas->anchorPoints->push_back({420, 380});
    canvas->closeAnchors();
    canvas->hover({600, 600});
    shoot(QStringLiteral("input-2-polygon-selection"));
    // A polyline being placed, with its status in the toolbar.
    canvas->clearSelection(true, false, false);
    select(fromTop(760, 120, 600, 380));
    canvas->tool = Kind::line;
    canvas->changeLineMode(AnnotationLineMode::polyline);
    canvas->mouseDown(fromTop(800, 200, 0, 0).origin, Qt::NoModifier, 1);
    canvas->mouseDown(fromTop(1000, 260, 0, 0).origin, Qt::NoModifier, 1);
    canvas->hover(fromTop(1100, 420, 0, 0).origin);
    shoot(QStringLiteral("input-3-polyline"));
    canvas->finishPolyline(false);
    // A mark being moved (drawn once, at its new place).
    canvas->tool.reset();
    canvas->annotations.marks = {makeMark(Kind::rectangle, fromTop(820, 300, 0, 0).origin, fromTop(1000, 420, 0, 0).origin)};
    canvas->refresh();
    canvas->mouseDown(fromTop(820, 360, 0, 0).origin, Qt::NoModifier, 1);
    canvas->mouseDragged(fromTop(900, 330, 0, 0).origin, Qt::NoModifier);
    shoot(QStringLiteral("input-4-moving-mark"));
    canvas->mouseUp(fromTop(900, 330, 0, 0).origin, Qt::NoModifier);
    // A text box being widened.
    CaptureMark text = makeMark(Kind::text, fromTop(820, 180, 0, 0).origin, fromTop(960, 180, 0, 0).origin);
    text.text = QStringLiteral("拖动右边缘加宽文字框 widen me");
    text.hasFixedTextWidth = true;
    canvas->annotations.marks = {text};
    canvas->selectedMark = 0;
    canvas->refresh();
    const Rect box = canvas->annotations.marks[0].bounds();
    canvas->mouseDown({box.maxX(), box.midY()}, Qt::NoModifier, 1);
    canvas->mouseDragged({box.maxX() + 180, box.midY()}, Qt::NoModifier);
    shoot(QStringLiteral("input-5-text-box-widened"));
    canvas->mouseUp({box.maxX() + 180, box.midY()}, Qt::NoModifier);
    // The styles of the style menus applied: a thick green arrow, a 32-point bold text with its
    // background, a heavy mosaic and a deep spotlight.
    canvas->annotations.marks.clear();
    canvas->selectedMark.reset();
    const Rect s = *canvas->selection();
    canvas->perform(CaptureToolbar::Action::tool(Kind::arrow));
    canvas->changeAnnotationStyle(AnnotationStyle::stroke({AnnotationColor::green, AnnotationStroke::Width::heavy}));
    canvas->mouseDown({s.minX() + 40, s.maxY() - 40}, Qt::NoModifier, 1);
    canvas->mouseUp({s.minX() + 240, s.maxY() - 120}, Qt::NoModifier);
    canvas->perform(CaptureToolbar::Action::tool(Kind::mosaic));
    canvas->changeAnnotationStyle(
        AnnotationStyle::mosaic({AnnotationMosaicStyle::Mode::pixelate, AnnotationMosaicStyle::Level::heavy}));
    canvas->mouseDown({s.minX() + 300, s.maxY() - 40}, Qt::NoModifier, 1);
    canvas->mouseUp({s.minX() + 560, s.maxY() - 160}, Qt::NoModifier);
    canvas->perform(CaptureToolbar::Action::tool(Kind::spotlight));
    canvas->changeAnnotationStyle(AnnotationStyle::spotlight({AnnotationSpotlightStyle::Shade::deep}));
    canvas->mouseDown({s.minX() + 60, s.minY() + 40}, Qt::NoModifier, 1);
    canvas->mouseUp({s.minX() + 260, s.minY() + 160}, Qt::NoModifier);
    canvas->perform(CaptureToolbar::Action::tool(Kind::text));
    AnnotationTextFormat bold;
    bold.bold = true;
    canvas->changeAnnotationStyle(
        AnnotationStyle::lettering({AnnotationColor::red, AnnotationLettering::Size::extraLarge}, bold));
    canvas->mouseDown({s.minX() + 300, s.minY() + 180}, Qt::NoModifier, 1);
    canvas->textInput->setPlainText(QStringLiteral("32 点粗体"));
    canvas->finishText(true);
    canvas->perform(CaptureToolbar::Action::of(CaptureToolbar::Action::Command::select));
    shoot(QStringLiteral("input-6-styles"));
    // The key hints after F1 (hidden for good, shown for this capture), and the keyboard pointer
    // drawn at cursor scale 2.
    canvas->keyHintsPermanentlyHidden = true;
    canvas->refresh();
    canvas->handleKey({122, 0, false});
    EXPECT_TRUE(canvas->keyHintsView->isVisible());
    canvas->keyboardCursorScale = 2;
    canvas->nudgePointer({s.midX() + 0.5, s.midY() + 0.5}, {s.midX(), s.midY()});
    shoot(QStringLiteral("input-7-key-hints-and-keyboard-pointer"));
}
