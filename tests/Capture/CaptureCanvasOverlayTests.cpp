#include "CaptureCanvasFixture.h"

#include "Extraction/CaptureRedaction.h"
#include "Base/SerialQueue.h"
#include "Shared/UI/Theme.h"
#include "support/Gate.h"

#include <QPushButton>

#include <QSize>
#include <atomic>
#include <stdexcept>

using Kind = CaptureMark::Kind;

class CaptureCanvasOverlayTest : public CaptureCanvasFixture {
protected:
    ~CaptureCanvasOverlayTest() override { CaptureCanvas::setRedactionDetectorForTesting({}); }
    // Waits for the scan queue, then delivers what it handed to the main thread.
    static void settleScans()
    {
        CaptureRedaction::queue().sync([] {});
        QApplication::processEvents();
    }
};

TEST_F(CaptureCanvasOverlayTest, TheLoupeStaysInsideTheSelectionAndShrinksNearACorner)
{
    make({1440, 900});
    select(Rect(300, 300, 400, 300));
    struct Case {
        Point pointer;
        bool shown;
    };
    for (const Case& c : {Case{{500, 450}, true}, Case{{299, 450}, true}, Case{{298.5, 450}, false}, Case{{701, 450}, false}}) {
        canvas->pointer = c.pointer;
        canvas->updateLoupe();
        EXPECT_EQ(canvas->loupe->isVisible(), c.shown) << c.pointer.x;
    }
    // Inside a polygon only (even-odd), not merely inside its box.
    canvas->setSelectionPolygon(*CapturePolygon::make({{300, 300}, {700, 300}, {300, 600}}));
    canvas->pointer = Point{650, 550};
    canvas->updateLoupe();
    EXPECT_FALSE(canvas->loupe->isVisible());
    canvas->pointer = Point{350, 350};
    canvas->updateLoupe();
    EXPECT_TRUE(canvas->loupe->isVisible());
    EXPECT_EQ(canvas->loupe->height(), 15 * 10 + 68);
    // Over a toolbar card: hidden.
    canvas->clearSelection(true, false, false);
    select(Rect(0, 0, 1440, 900));
    const Rect card = canvas->toolbarCardFrames().at(0);
    canvas->pointer = Point{card.maxX() - 3, card.midY()};
    canvas->updateLoupe();
    EXPECT_FALSE(canvas->loupe->isVisible());
    // Between the two cards the toolbar covers nothing: the loupe shows.
    const Rect other = canvas->toolbarCardFrames().at(1);
    canvas->pointer = Point{other.minX() + 20, (std::min(card.maxY(), other.maxY()) + std::max(card.minY(), other.minY())) / 2};
    canvas->updateLoupe();
    EXPECT_TRUE(canvas->loupe->isVisible());
}

TEST_F(CaptureCanvasOverlayTest, TheLoupeFallsBackToSmallerSizesInACrampedCorner)
{
    // A canvas just tall enough for some sizes: 6 + gap + height must fit beside the pointer.
    struct Case {
        double height;
        int expectedHeight;
    };
    for (const Case& c : {Case{240, 218}, Case{200, 173}, Case{180, 158}, Case{160, 143}, Case{145, 128}, Case{130, 0}}) {
        make({400, c.height});
        canvas->pointer = Point{200, c.height / 2};
        canvas->refresh();
        if (c.expectedHeight == 0) {
            EXPECT_FALSE(canvas->loupe->isVisible()) << c.height;
        } else {
            EXPECT_TRUE(canvas->loupe->isVisible()) << c.height;
            EXPECT_EQ(canvas->loupe->height(), c.expectedHeight) << c.height;
        }
    }
}

TEST_F(CaptureCanvasOverlayTest, ColorToCopyUsesTheKeyboardPixel)
{
    make({400, 300}, 2);
    QImage image = canvas->photo.image;
    image.setPixelColor(401, 299, QColor(10, 20, 30));  // the keyboard's pixel
    image.setPixelColor(400, 300, QColor(200, 100, 50));  // under the rounded screen position
    canvas->photo = CaptureImage{image, canvas->photo.size};
    canvas->keyboardPointer = CaptureCanvas::KeyboardPointer{Point{200.75, 150.25}, Point{200, 150}};
    EXPECT_EQ(canvas->colorToCopy(Point{200, 150}), QStringLiteral("#0A141E"));
    EXPECT_TRUE(canvas->keyboardPointer);
    EXPECT_EQ(canvas->colorToCopy(Point{200.1, 149.9}), QStringLiteral("#C86432"));
    EXPECT_FALSE(canvas->keyboardPointer);
    canvas->setColorFormat(CaptureColorFormat::rgb);
    EXPECT_EQ(canvas->loupe->valueLabel->text(), QStringLiteral("rgb(200, 100, 50)"));
    canvas->setColorFormat(CaptureColorFormat::hsl);
    EXPECT_EQ(canvas->loupe->valueLabel->text(), QStringLiteral("hsl(20, 60%, 49%)"));
}

TEST_F(CaptureCanvasOverlayTest, PixelSizesBecomeSelectionsInPoints)
{
    make({1440, 900}, 2);
    int changes = 0;
    canvas->onSelectionChanged = [&] { ++changes; };
    canvas->pointer = Point{720, 450};
    canvas->applyPixelSize(800, 600);
    EXPECT_EQ(canvas->selection(), Rect(520, 300, 400, 300));
    EXPECT_EQ(canvas->photo.pixelRect(*canvas->selection()), Rect(1040, 600, 800, 600));
    EXPECT_EQ(changes, 1);
    canvas->applyPixelSize(4000, 3000);
    EXPECT_EQ(canvas->selection(), canvas->bounds());
    canvas->applyPixelSize(0, 10);
    EXPECT_EQ(canvas->selection(), canvas->bounds());
    EXPECT_EQ(changes, 2);
    // A rectangle keeps its top-left pixel, moved left to stay on the image.
    canvas->setSelection(Rect(1250, 900 - 50 - 100, 100, 100));
    ASSERT_EQ(canvas->photo.pixelRect(*canvas->selection()).origin, (Point{2500, 100}));
    canvas->applyPixelSize(800, 600);
    EXPECT_EQ(canvas->photo.pixelRect(*canvas->selection()), Rect(2080, 100, 800, 600));
    // A polygon is dropped: the selection becomes a rectangle around the pointer.
    canvas->setSelectionPolygon(*CapturePolygon::make({{100, 100}, {300, 100}, {200, 300}}));
    canvas->applyPixelSize(200, 200);
    EXPECT_FALSE(canvas->polygon);
    EXPECT_EQ(canvas->selection(), Rect(670, 400, 100, 100));
}

TEST_F(CaptureCanvasOverlayTest, RatioPresetsAndLocks)
{
    make({1440, 900}, 2);
    CaptureSizePopoverView* popover = canvas->sizePopover();
    popover->onSelectPreset(CaptureSizePreset{16, 9, true});
    EXPECT_EQ(canvas->lockedAspectRatio, 16.0 / 9);
    EXPECT_FALSE(canvas->selection());
    EXPECT_TRUE(canvas->noticeView->isVisible());
    EXPECT_EQ(canvas->noticeLabel->text(), QStringLiteral("已锁定比例 16 : 9 · 拖动框选"));
    canvas->setSelection(Rect(0, 0, 1600 / 2.0, 200));
    popover->onSelectPreset(CaptureSizePreset{16, 9, true});
    EXPECT_EQ(canvas->photo.pixelRect(*canvas->selection()).size, (Size{1600, 900}));
    struct Case {
        double width;
        double expectedHeight;
    };
    for (const Case& c : {Case{3, 2}, Case{1, 1}}) {
        canvas->setSelection(Rect(10, 10, c.width / 2, 50));
        popover->onToggleRatioLock(2.0);
        const Rect pixels = canvas->photo.pixelRect(*canvas->selection());
        EXPECT_EQ(pixels.height(), c.expectedHeight) << c.width;
        EXPECT_EQ(pixels.width(), c.width);
    }
    popover->onToggleRatioLock(std::nullopt);
    EXPECT_FALSE(canvas->lockedAspectRatio);
}

TEST_F(CaptureCanvasOverlayTest, PresetsAreLimitedAndAlwaysReported)
{
    make({800, 600});
    std::vector<std::vector<CaptureSizePreset>> reports;
    canvas->onSizePresetsChanged = [&](const auto& list) { reports.push_back(list); };
    CaptureSizePopoverView* popover = canvas->sizePopover();
    popover->onAddPreset(CaptureSizePreset{1920, 1080, false});
    EXPECT_TRUE(reports.empty());
    for (int i = 0; i < 6; ++i) popover->onAddPreset(CaptureSizePreset{100 + i, 100, false});
    EXPECT_EQ(canvas->sizePresets.size(), 12u);
    popover->onAddPreset(CaptureSizePreset{999, 999, false});
    EXPECT_EQ(canvas->sizePresets.size(), 12u);
    EXPECT_EQ(reports.size(), 6u);
    popover->onRemovePreset(CaptureSizePreset{5, 5, true});
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_EQ(reports.back().size(), 12u);
    canvas->setSizePresets({});
    EXPECT_EQ(canvas->sizePresets, CaptureSizePreset::defaults());
    EXPECT_EQ(CaptureSizePreset::serialize(CaptureSizePreset::defaults()),
              QStringLiteral("1920x1080,1280x720,800x600,16:9,4:3,1:1"));
}

TEST_F(CaptureCanvasOverlayTest, TheOverlayDimsHidesTheMovedMarkAndShadesSpotlightsEverywhere)
{
    make({800, 600});
    const QColor dim = [] {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::transparent);
        QPainter p(&probe);
        p.fillRect(QRect(0, 0, 1, 1), QColor(0, 0, 0, int(std::round(0.39 * 255))));
        return probe.pixelColor(0, 0);
    }();
    // Nothing hovered: everything dimmed (the overlay paints the dimming when the layer one is hidden).
    canvas->rectangleOverlay->hide();
    EXPECT_EQ(pixelAt(renderOverlay(), {400, 300}), dim);
    select(Rect(100, 100, 400, 300));
    canvas->rectangleOverlay->hide();
    QImage shot = renderOverlay();
    EXPECT_EQ(pixelAt(shot, {50, 50}), dim);
    EXPECT_EQ(pixelAt(shot, {300, 250}).alpha(), 0);
    // With the layer overlay showing, the canvas adds no dimming of its own.
    canvas->rectangleOverlay->show();
    EXPECT_EQ(pixelAt(renderOverlay(), {50, 50}).alpha(), 0);

    // A mark being moved is drawn once, as the draft.
    CaptureMark box = mark(Kind::cover, {150, 150}, {200, 200});
    canvas->annotations.marks = {box};
    canvas->draft = box.translated(200, 0);
    canvas->drag = CaptureCanvas::Drag{CaptureCanvas::Drag::MoveMark{0, box, std::nullopt}};
    shot = renderOverlay();
    EXPECT_EQ(pixelAt(shot, {175, 175}).alpha(), 0);
    EXPECT_EQ(pixelAt(shot, {375, 175}), QColor(Qt::black));
    canvas->draft.reset();
    EXPECT_EQ(pixelAt(renderOverlay(), {175, 175}), QColor(Qt::black));
    canvas->drag.reset();

    // A spotlight outside the dirty rectangle still shades; an ordinary mark there is skipped.
    canvas->annotations.marks = {mark(Kind::spotlight, {120, 120}, {180, 180}), mark(Kind::cover, {300, 300}, {350, 350})};
    shot = renderOverlay(Rect(400, 110, 50, 50));
    EXPECT_GT(pixelAt(shot, {420, 130}).alpha(), 0);
    EXPECT_EQ(pixelAt(shot, {150, 150}).alpha(), 0);
    EXPECT_NE(pixelAt(shot, {325, 325}), QColor(Qt::black));
}

TEST_F(CaptureCanvasOverlayTest, TheSelectedMarkOutlineShowsOnlyWithoutADrawingTool)
{
    make({800, 600});
    select(Rect(100, 100, 400, 300));
    canvas->annotations.marks = {mark(Kind::cover, {200, 200}, {260, 260})};
    canvas->selectedMark = 0;
    const Rect outline = canvas->annotations.marks[0].selectionBounds();
    // Any blue pixel along the outline's left edge.
    const auto outlined = [&](const QImage& shot) {
        for (double y = outline.minY(); y < outline.maxY(); y += 1) {
            const QColor px = pixelAt(shot, {outline.minX() + 0.25, y + 0.5});
            if (px.alpha() > 0 && px.blue() > 150 && px.red() < 100) return true;
        }
        return false;
    };
    struct Case {
        std::optional<Kind> tool;
        bool outlined;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{Kind::mosaic, true}, Case{Kind::cover, true},
                          Case{Kind::spotlight, true}, Case{Kind::rectangle, false}, Case{Kind::pen, false}}) {
        canvas->tool = c.tool;
        EXPECT_EQ(outlined(renderOverlay()), c.outlined) << (c.tool ? c.tool->title().toStdString() : "none");
    }
}

TEST_F(CaptureCanvasOverlayTest, RedactionFindsMapsAndDropsLateResults)
{
    make({800, 600}, 2);
    select(Rect(100, 100, 400, 300));
    // A gated detector: the first scan waits, the toggle turns it off, and its late answer is dropped.
    Gate gate;
    std::atomic<int> calls{0};
    CaptureCanvas::setRedactionDetectorForTesting([&](const QImage&, Duration timeout, const std::function<bool()>&) {
        EXPECT_EQ(timeout, seconds(15));
        ++calls;
        gate.pass();
        return std::optional<std::vector<std::array<double, 4>>>(std::vector<std::array<double, 4>>{{0, 0, 20, 20}});
    });
    canvas->toggleRedaction();
    EXPECT_EQ(canvas->redactionStatus(), QStringLiteral("正在查找手机号和邮箱…"));
    gate.awaitArrival();
    canvas->toggleRedaction();
    EXPECT_FALSE(canvas->redaction);
    gate.open();
    settleScans();
    EXPECT_FALSE(canvas->redaction);

    // Findings map from scan pixels (lower-left origin) to view points.
    CaptureCanvas::setRedactionDetectorForTesting([](const QImage& image, Duration, const std::function<bool()>&) {
        EXPECT_EQ(image.size(), QSize(800, 600));
        return std::optional<std::vector<std::array<double, 4>>>(
            std::vector<std::array<double, 4>>{{0, 0, 100, 40}, {700, 560, 100, 40}});
    });
    canvas->toggleRedaction();
    settleScans();
    ASSERT_TRUE(canvas->redaction);
    EXPECT_EQ(canvas->redactionCandidates(), (std::vector<Rect>{Rect(100, 100, 50, 20), Rect(450, 380, 50, 20)}));
    EXPECT_EQ(canvas->redactionStatus(), QStringLiteral("点橙框遮挡 · 2 处待确认"));
    // A cover on the finding's edge counts; the candidate inside it is not drawn.
    canvas->annotations.marks = {mark(Kind::cover, {100, 100}, {150, 120})};
    EXPECT_EQ(canvas->redactionCandidates().size(), 1u);
    canvas->annotations.marks.push_back(mark(Kind::cover, {440, 370}, {460, 390}));
    canvas->annotations.marks[0].fillColor = AnnotationColor::white;
    canvas->refresh();
    const QImage shot = renderOverlay();
    EXPECT_EQ(pixelAt(shot, {120, 110}), QColor(Qt::white));
    EXPECT_GT(pixelAt(shot, {450.5, 392}).red(), 150);  // the orange frame of the one left
    canvas->annotations.marks.push_back(mark(Kind::cover, {450, 380}, {500, 400}));
    EXPECT_EQ(canvas->redactionStatus(), QStringLiteral("已处理所有提示"));

    // Nothing found, and a detector that throws.
    canvas->annotations.marks.clear();
    canvas->toggleRedaction();
    CaptureCanvas::setRedactionDetectorForTesting([](const QImage&, Duration, const std::function<bool()>&) {
        return std::optional<std::vector<std::array<double, 4>>>(std::vector<std::array<double, 4>>{});
    });
    canvas->toggleRedaction();
    settleScans();
    EXPECT_EQ(canvas->redactionStatus(), QStringLiteral("未发现可能的手机号或邮箱"));
    canvas->toggleRedaction();
    CaptureCanvas::setRedactionDetectorForTesting(
        [](const QImage&, Duration, const std::function<bool()>&) -> std::optional<std::vector<std::array<double, 4>>> {
            throw std::runtime_error("worker gone");
        });
    canvas->toggleRedaction();
    settleScans();
    EXPECT_EQ(canvas->redactionStatus(), QStringLiteral("识别失败 · 可手动遮挡"));
}

TEST_F(CaptureCanvasOverlayTest, APolygonIsScannedThroughItsMaskAndALateAnswerAfterTheCanvasIsGoneIsDropped)
{
    make({800, 600});
    canvas->setSelectionPolygon(*CapturePolygon::make({{100, 100}, {300, 100}, {100, 300}}));
    canvas->refresh();
    QImage scanned;
    Gate gate;
    CaptureCanvas::setRedactionDetectorForTesting([&](const QImage& image, Duration, const std::function<bool()>&) {
        scanned = image;
        gate.pass();
        return std::optional<std::vector<std::array<double, 4>>>(std::vector<std::array<double, 4>>{{10, 20, 30, 10}});
    });
    canvas->toggleRedaction();
    gate.awaitArrival();
    gate.open();
    settleScans();
    ASSERT_EQ(scanned.size(), QSize(200, 200));
    EXPECT_EQ(qAlpha(scanned.pixel(190, 10)), 0);  // outside the triangle: masked
    EXPECT_EQ(qAlpha(scanned.pixel(10, 190)), 255);  // inside
    EXPECT_EQ(canvas->redactionCandidates(), (std::vector<Rect>{Rect(110, 120, 30, 10)}));

    Gate late;
    CaptureCanvas::setRedactionDetectorForTesting([&](const QImage&, Duration, const std::function<bool()>&) {
        late.pass();
        return std::optional<std::vector<std::array<double, 4>>>(std::vector<std::array<double, 4>>{});
    });
    canvas->toggleRedaction();
    canvas->toggleRedaction();
    late.awaitArrival();
    canvas.reset();
    late.open();
    settleScans();
}

TEST_F(CaptureCanvasOverlayTest, TheBorderFollowsAPaletteSwitch)
{
    make({800, 600});
    select(Rect(100, 100, 400, 300));
    const QPoint onBorder = canvas->toWidget(Point{200, 101}).toPoint();
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    canvas->setPalette(light);
    const QColor before = canvas->grab().toImage().pixelColor(onBorder);
    canvas->setPalette(dark);
    const QColor after = canvas->grab().toImage().pixelColor(onBorder);
    EXPECT_EQ(before, Theme::tint(Theme::Tint::blue, light));
    EXPECT_EQ(after, Theme::tint(Theme::Tint::blue, dark));
    EXPECT_NE(before, after);
}
