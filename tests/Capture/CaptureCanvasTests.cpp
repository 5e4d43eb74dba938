#include "CaptureCanvasFixture.h"

#include "Base/Json.h"
#include "Capture/AnnotationTextInput.h"
#include "Capture/CapturePanel.h"
#include "Platform/Cursors.h"
#include "Platform/Sim/SimCursors.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/SystemSound.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QToolButton>

using Kind = CaptureMark::Kind;

class CaptureCanvasTest : public CaptureCanvasFixture { };

TEST_F(CaptureCanvasTest, ConstructionSynthesisesTargetsAndReadsTheCursorScale)
{
    const std::vector<Rect> rects{Rect(10, 20, 300, 200), Rect(400, 100, 200, 150)};
    make({800, 600}, 1, CaptureMode::image, std::nullopt, rects, true);
    ASSERT_EQ(canvas->windowTargets.size(), 2u);
    EXPECT_EQ(canvas->windowTargets[0].windowID, 1u);
    EXPECT_EQ(canvas->windowTargets[1].windowID, 2u);
    EXPECT_EQ(canvas->windowTargets[1].axFrame, rects[1]);
    EXPECT_EQ(canvas->windowRects, rects);
    EXPECT_TRUE(canvas->selectionHint.endsWith(QStringLiteral(" · R 恢复上次选区")));
    EXPECT_NE(canvas->loupe, nullptr);
    EXPECT_EQ(canvas->accessibleName(), CaptureMode(CaptureMode::image).title());

    // The stored cursor size: finite and at least 1, else 1; text mode always 1.
    struct Case {
        std::optional<double> stored;
        CaptureMode mode;
        double expected;
    };
    for (const Case& c : {Case{0.5, CaptureMode::image, 1}, Case{2.5, CaptureMode::image, 2.5}, Case{2.5, CaptureMode::text, 1},
                          Case{std::nullopt, CaptureMode::image, 1}}) {
        sim->simPreferences().setValue(QStringLiteral("com.apple.universalaccess"), QStringLiteral("mouseDriverCursorSize"),
                                       c.stored ? std::optional<Json>(*c.stored) : std::nullopt);
        CaptureCanvas made(photoOf({100, 100}), c.mode, {}, {}, std::nullopt, false, std::nullopt);
        EXPECT_EQ(made.keyboardCursorScale, c.expected) << (c.stored ? *c.stored : -1);
        EXPECT_EQ(made.loupe != nullptr, c.mode == CaptureMode::image);
    }
    sim->simPreferences().setValue(QStringLiteral("com.apple.universalaccess"), QStringLiteral("mouseDriverCursorSize"), 3.0);
    sim->simPreferences().setSuiteFails(QStringLiteral("com.apple.universalaccess"), true);
    CaptureCanvas unopened(photoOf({100, 100}), CaptureMode::image, {}, {}, std::nullopt, false, std::nullopt);
    EXPECT_EQ(unopened.keyboardCursorScale, 1);
}

TEST_F(CaptureCanvasTest, DocumentModeSelectsTheWholeImageAndPaintsThePhotoItself)
{
    CaptureAnnotations doc;
    doc.marks.push_back(mark(Kind::rectangle, {10, 10}, {50, 50}));
    make({400, 300}, 2, CaptureMode::image, doc);
    EXPECT_TRUE(canvas->isDocument);
    EXPECT_EQ(canvas->selection(), Rect(0, 0, 400, 300));
    EXPECT_EQ(canvas->loupe, nullptr);
    EXPECT_EQ(canvas->overlayView, nullptr);
    EXPECT_EQ(canvas->rectangleOverlay, nullptr);
    EXPECT_EQ(canvas->annotations, doc);
    // The toolbar exists for the host to place, but is not the canvas's child.
    ASSERT_TRUE(canvas->loadedToolbar);
    EXPECT_EQ(canvas->loadedToolbar->parentWidget(), nullptr);
    EXPECT_TRUE(canvas->dimensions->isHidden());
    const int before = canvas->documentDraws();
    const QImage shot = canvas->grab().toImage();
    EXPECT_GT(canvas->documentDraws(), before);
    // The photo shows, the mark is drawn, and nothing is dimmed or bordered.
    EXPECT_EQ(shot.pixelColor(200, 10), QColor(120, 130, 140));
    EXPECT_EQ(shot.pixelColor(10, 280 - 10 + 1).red(), 255);  // the red stroke at the mark's left edge
    // The toolbar no host took goes with the canvas.
    const QPointer<CaptureToolbar> bar = canvas->loadedToolbar;
    canvas.reset();
    EXPECT_FALSE(bar);
}

TEST_F(CaptureCanvasTest, AHalfScaleCanvasMapsClicksToTheSamePoints)
{
    make({800, 600});
    const Point target{123.5, 456.25};
    const QPointF atFull = canvas->toWidget(target);
    EXPECT_EQ(canvas->fromWidget(atFull), target);
    canvas->setDisplayScale(0.5);
    EXPECT_EQ(canvas->size(), QSize(400, 300));
    const QPointF atHalf = canvas->toWidget(target);
    EXPECT_DOUBLE_EQ(atHalf.x(), atFull.x() / 2);
    EXPECT_DOUBLE_EQ(atHalf.y(), atFull.y() / 2);
    EXPECT_EQ(canvas->fromWidget(atHalf), target);
    EXPECT_EQ(canvas->canvasTransform().map(target.toQPointF()), atHalf);
    // Child frames follow the scale: the notice card sits 24 points up either way.
    canvas->showNotice(QStringLiteral("缩放"));
    EXPECT_NEAR(frameOf(canvas->noticeView).minY(), 24, 0.01);
}

TEST_F(CaptureCanvasTest, DerivedStateNeverTrapsOnIndexesOutOfRange)
{
    make({800, 600});
    canvas->hoverChain = {Rect(0, 0, 100, 100), Rect(0, 0, 200, 200)};
    canvas->hoverLevel = 1;
    EXPECT_EQ(canvas->hovered(), Rect(0, 0, 200, 200));
    canvas->hoverLevel = 5;
    EXPECT_EQ(canvas->hovered(), std::nullopt);
    canvas->hoverLevel = 0;
    canvas->setSelection(Rect(10, 10, 50, 50));
    EXPECT_EQ(canvas->hovered(), std::nullopt);
    canvas->selectedMark = 3;
    EXPECT_EQ(canvas->selectedAnnotation(), std::nullopt);
    EXPECT_EQ(canvas->editableLine(), std::nullopt);
    EXPECT_EQ(canvas->editableTextBox(), std::nullopt);
    canvas->selectedMark = -1;
    EXPECT_EQ(canvas->selectedAnnotation(), std::nullopt);
}

TEST_F(CaptureCanvasTest, CanScrollFollowsTheLongCaptureLimits)
{
    QImage tall(6000, 30001, QImage::Format_Mono);
    CaptureCanvas big(CaptureImage{tall, Size{6000, 30001}}, CaptureMode::image, {}, {}, std::nullopt, false, 1.0);
    EXPECT_FALSE(big.canScroll());
    struct Case {
        Rect selection;
        bool expected;
    };
    for (const Case& c : {Case{Rect(0, 0, 31, 500), false}, Case{Rect(0, 0, 500, 30001), false},
                          Case{Rect(0, 0, 6000, 6000), false}, Case{Rect(0, 0, 4000, 8000), true}}) {
        big.setSelection(c.selection);
        EXPECT_EQ(big.canScroll(), c.expected) << c.selection.width() << "×" << c.selection.height();
    }
    big.annotations.marks.push_back(mark(Kind::rectangle, {1, 1}, {5, 5}));
    EXPECT_FALSE(big.canScroll());
}

TEST_F(CaptureCanvasTest, ClearSelectionKeepsOnlyWhatItIsToldTo)
{
    make({800, 600});
    canvas->hoverChain = {Rect(0, 0, 100, 100)};
    canvas->pointer = Point{50, 50};
    canvas->lockedAspectRatio = 1.5;
    canvas->parkedState = CaptureCanvas::ParkedState{Rect(1, 1, 10, 10), std::nullopt, {}};
    select(Rect(100, 100, 200, 200));
    canvas->annotations.change([](auto& marks) { marks.push_back(mark(Kind::rectangle, {110, 110}, {150, 150})); });
    canvas->tool = Kind::pen;
    canvas->toolbarHidden = true;
    canvas->clearSelection(true, false, true);
    EXPECT_EQ(canvas->hoverChain.size(), 1u);
    EXPECT_EQ(canvas->pointer, (Point{50, 50}));
    EXPECT_EQ(canvas->lockedAspectRatio, 1.5);
    EXPECT_FALSE(canvas->parkedState);
    EXPECT_FALSE(canvas->selection());
    EXPECT_TRUE(canvas->annotations.marks.empty());
    EXPECT_TRUE(canvas->annotations.past.empty());
    EXPECT_FALSE(canvas->tool);
    EXPECT_FALSE(canvas->toolbarHidden);

    canvas->parkedState = CaptureCanvas::ParkedState{Rect(1, 1, 10, 10), std::nullopt, {}};
    canvas->clearSelection(false, true, false);
    EXPECT_TRUE(canvas->hoverChain.empty());
    EXPECT_FALSE(canvas->pointer);
    EXPECT_FALSE(canvas->lockedAspectRatio);
    EXPECT_TRUE(canvas->parkedState);
}

TEST_F(CaptureCanvasTest, TheNoticeAndSizeLabelLetClicksThroughButTheOpenPopoverTakesThem)
{
    make({800, 600});
    int canvasPresses = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) { }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress) ++*count;
            return false;
        }
    } counter(&canvasPresses);
    canvas->installEventFilter(&counter);
    select(Rect(100, 300, 300, 200));
    canvas->showNotice(QStringLiteral("提示"));
    ASSERT_TRUE(canvas->dimensions->isVisible());
    for (QWidget* w : {canvas->noticeView, static_cast<QWidget*>(canvas->dimensions)}) {
        const QPoint centre = w->geometry().center();
        EXPECT_EQ(canvas->hitTest(centre), canvas.get());
        QTest::mouseClick(canvas->windowHandle(), Qt::LeftButton, {}, centre);
    }
    EXPECT_EQ(canvasPresses, 2);

    canvas->openSizePopover();
    CaptureSizePopoverView* popover = canvas->loadedSizePopover;
    ASSERT_TRUE(popover && popover->isVisible());
    const QPoint button = popover->closeButton->geometry().center() + popover->pos();
    EXPECT_EQ(canvas->hitTest(button), popover->closeButton);
    QTest::mouseClick(canvas->windowHandle(), Qt::LeftButton, {}, button);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(canvasPresses, 2);
}

TEST_F(CaptureCanvasTest, ActiveLineStyleOfSelectedLines)
{
    make({800, 600});
    select(Rect(0, 0, 800, 600));
    CaptureMark closed = mark(Kind::line, {10, 10}, {100, 10});
    closed.lineShape = CaptureLineShape::polyline({Point{50, 80}}, true);
    CaptureMark arrow = mark(Kind::arrow, {10, 200}, {100, 200});
    canvas->annotations.marks = {closed, arrow};
    canvas->selectedMark = 0;
    EXPECT_EQ(canvas->activeLineStyle(), std::nullopt);
    canvas->selectedMark = 1;
    EXPECT_EQ(canvas->activeLineStyle(),
              (AnnotationLineStyle{AnnotationLineStyle::Ends::end, AnnotationLineStyle::Head::filled}));
    canvas->tool = Kind::line;
    EXPECT_EQ(canvas->activeLineStyle(),
              (AnnotationLineStyle{AnnotationLineStyle::Ends::none, AnnotationLineStyle::Head::filled}));
}

TEST_F(CaptureCanvasTest, SetSelectionPolygonStopsTheRedactionOnlyWhenTheBoxChanges)
{
    make({800, 600});
    const auto poly = *CapturePolygon::make({{100, 100}, {300, 100}, {200, 250}});
    select(Rect(100, 100, 200, 150));
    canvas->redaction = CaptureCanvas::Redaction{CaptureCanvas::Redaction::Ready{{Rect(120, 120, 10, 10)}}};
    canvas->setSelectionPolygon(poly);
    EXPECT_TRUE(canvas->redaction);
    canvas->setSelectionPolygon(poly.offsetBy(5, 0));
    EXPECT_FALSE(canvas->redaction);
}

TEST_F(CaptureCanvasTest, ResizeCursorsFollowTheSystemVersion)
{
    make({200, 200});
    using H = CaptureSelectionHandle;
    sim->simPermissions().setOperatingSystemVersion({14, 0, 0});
    EXPECT_EQ(canvas->resizeCursor(H::topLeft), Qt::CrossCursor);
    EXPECT_EQ(canvas->resizeCursor(H::left), Qt::SizeHorCursor);
    EXPECT_EQ(canvas->resizeCursor(H::bottom), Qt::SizeVerCursor);
    sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    EXPECT_EQ(canvas->resizeCursor(H::topLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(canvas->resizeCursor(H::topRight), Qt::SizeBDiagCursor);
}

TEST_F(CaptureCanvasTest, TextAppearanceFollowsTheMark)
{
    make({800, 600});
    AnnotationTextInput input;
    CaptureMark number = mark(Kind::number, {100, 100}, {100, 100});
    canvas->updateTextAppearance(input, number);
    EXPECT_EQ(input.font().pixelSize(), 18);
    EXPECT_EQ(input.textColor().red(), 255);
    EXPECT_EQ(input.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(input.property("drawsBackground").toBool());
    EXPECT_EQ(input.palette().color(QPalette::Base), AnnotationColor(AnnotationColor::red).contrastingInk());

    CaptureMark text = mark(Kind::text, {100, 100}, {300, 100});
    text.textFormat.showsBackground = false;
    text.textFormat.bold = true;
    text.textFormat.alignment = AnnotationTextFormat::Alignment::right;
    canvas->updateTextAppearance(input, text);
    EXPECT_FALSE(input.property("drawsBackground").toBool());
    EXPECT_EQ(input.palette().color(QPalette::Base).alpha(), 0);
    EXPECT_TRUE(input.font().bold());
    EXPECT_EQ(input.textColor(), QColor(Qt::black));
    EXPECT_EQ(input.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(CaptureCanvasTest, LeavingTheCanvasHidesTheLoupeAndClearsTheHoverAtOnce)
{
    make({800, 600});
    canvas->hoverChain = {Rect(100, 100, 200, 200)};
    canvas->pointer = Point{150, 150};
    canvas->refresh();
    ASSERT_TRUE(canvas->loupe->isVisible());
    ASSERT_FALSE(canvas->rectangleOverlay->borderHidden());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas.get(), &leave);
    EXPECT_FALSE(canvas->loupe->isVisible());
    EXPECT_TRUE(canvas->hoverChain.empty());
    EXPECT_FALSE(canvas->pointer);
    EXPECT_TRUE(canvas->rectangleOverlay->borderHidden());
    EXPECT_EQ(canvas->rectangleOverlay->shades()[0], canvas->bounds());
}

// Hiding the system pointer is process-wide: a pointer the canvas hid comes back when its panel is
// hidden or the canvas is destroyed, not only when the canvas leaves its window.
TEST_F(CaptureCanvasTest, AHiddenSystemCursorDoesNotOutliveThePanel)
{
    const auto hide = [](CaptureCanvas& c) {
        Cursors::current().hide();
        c.hidSystemCursor = true;
    };
    auto* inPanel = new CaptureCanvas(photoOf({400, 300}), CaptureMode::image, {}, {}, std::nullopt, false, 1.0);
    CapturePanel panel(nullptr, inPanel);
    panel.show();
    hide(*inPanel);
    panel.hide();
    EXPECT_FALSE(sim->simCursors().isHidden());
    EXPECT_FALSE(inPanel->hidSystemCursor);

    make({400, 300});
    hide(*canvas);
    canvas.reset();
    EXPECT_FALSE(sim->simCursors().isHidden());
}

// The operations of the pointer and key input that the core already needs.
TEST_F(CaptureCanvasTest, RegionRestoreAnchorsFittingAndAHeldKeysPolygonMove)
{
    make({800, 600});
    // A remembered rectangle is clipped to the photo; a polygon gives its own box.
    canvas->restoreRegion(Rect(700, 500, 300, 300), std::nullopt);
    EXPECT_EQ(canvas->selection(), Rect(700, 500, 100, 100));
    const auto triangle = *CapturePolygon::make({{100, 100}, {300, 100}, {100, 250}});
    canvas->restoreRegion(Rect(0, 0, 10, 10), triangle);
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 200, 150));
    EXPECT_EQ(canvas->polygon, triangle);

    // Moving the polygon with a held key is one undo step when the hold ends.
    canvas->heldDirection = CaptureCanvas::HeldDirection{0x7B, 0, 0, triangle};
    canvas->setSelectionPolygon(triangle.offsetBy(-3, 0));
    canvas->stopDirectionRepeat();
    ASSERT_EQ(canvas->annotations.past.size(), 1u);
    EXPECT_EQ(canvas->annotations.past[0], CaptureAnnotations::Edit::polygon(triangle, triangle.offsetBy(-3, 0)));
    EXPECT_FALSE(canvas->heldDirection);
    canvas->stopDirectionRepeat();
    EXPECT_EQ(canvas->annotations.past.size(), 1u);

    // Ending a polygon mark's placement gives the tool back and says so.
    std::vector<bool> placement;
    canvas->onPolygonMarkPlacementChanged = [&](bool placing) { placement.push_back(placing); };
    canvas->tool = CaptureMark::Kind::polygon;
    canvas->anchorPoints = std::vector<Point>{{150, 150}};
    canvas->endAnchors();
    EXPECT_FALSE(canvas->anchorPoints);
    EXPECT_FALSE(canvas->tool);
    EXPECT_EQ(placement, std::vector<bool>{false});
    EXPECT_EQ(canvas->hintLabel->text(), canvas->selectionHint);

    // A mark moved back inside the selection; one larger than it aligned with its min edge.
    canvas->restoreRegion(Rect(100, 100, 200, 200), std::nullopt);
    EXPECT_EQ(canvas->fitAnnotation(mark(Kind::cover, {250, 250}, {350, 330})).bounds(), Rect(200, 220, 100, 80));
    EXPECT_EQ(canvas->fitAnnotation(mark(Kind::cover, {50, 50}, {400, 120})).bounds(), Rect(100, 100, 350, 70));

    // A number box is at least 56 × 30, centred on its badge, inside the selection.
    canvas->beginText(mark(Kind::number, {110, 290}, {110, 290}), std::nullopt);
    const Rect box = frameOf(canvas->textInput);
    EXPECT_GE(box.width(), 56);
    EXPECT_GE(box.height(), 30);
    EXPECT_EQ(box.minX(), 100);
    EXPECT_EQ(box.maxY(), 300);
    canvas->finishText(false);
    EXPECT_TRUE(canvas->annotations.marks.empty());
}
