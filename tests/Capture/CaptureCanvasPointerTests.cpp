#include "CaptureCanvasInputFixture.h"

#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Capture/CaptureTool.h"
#include "Platform/Sim/SimPermissions.h"

#include <QLabel>
#include <QWheelEvent>

using Kind = CaptureMark::Kind;

class CaptureCanvasPointerTest : public CaptureCanvasInputFixture { };

// --- Hit tests ------------------------------------------------------------------------------------

TEST_F(CaptureCanvasPointerTest, HitTestsOfVerticesTextEdgesAndMarkEdges)
{
    make();
    // Two handles 4 apart, the pointer between them: the lower index.
    EXPECT_EQ(canvas->vertex({102, 100}, std::vector<Point>{{100, 100}, {104, 100}}), 0);
    EXPECT_EQ(canvas->vertex({102, 100}, std::nullopt), std::nullopt);
    EXPECT_EQ(canvas->vertex({120, 100}, std::vector<Point>{{100, 100}}), std::nullopt);
    // Text box sides at 7 and 7.5 points.
    const Rect box(200, 200, 100, 40);
    EXPECT_EQ(canvas->textEdge({193, 220}, box), CaptureCanvas::TextEdge::left);
    EXPECT_EQ(canvas->textEdge({192.5, 220}, box), std::nullopt);
    EXPECT_EQ(canvas->textEdge({250, 220}, box), std::nullopt);
    EXPECT_EQ(canvas->textEdge({305, 247}, box), CaptureCanvas::TextEdge::right);
    EXPECT_EQ(canvas->textEdge({305, 247.5}, box), std::nullopt);

    // Line modes against polyline, curve and straight marks.
    CaptureMark straight = mark(Kind::line, {100, 100}, {300, 100});
    CaptureMark polyline = straight;
    polyline.lineShape = CaptureLineShape::polyline({{200, 150}}, false);
    CaptureMark curve = straight;
    curve.lineShape = CaptureLineShape::curve({100, 100}, {300, 100}, canvas->bounds());
    CaptureMark arrow = mark(Kind::arrow, {100, 100}, {300, 100});
    struct Case {
        Kind tool;
        AnnotationLineMode mode;
        CaptureMark m;
        bool editable;
    };
    for (const Case& c :
         {Case{Kind::line, AnnotationLineMode::straight, polyline, true},
          Case{Kind::line, AnnotationLineMode::straight, curve, false},
          Case{Kind::line, AnnotationLineMode::straight, straight, true},
          Case{Kind::line, AnnotationLineMode::polyline, straight, false},
          Case{Kind::line, AnnotationLineMode::curve, curve, true}, Case{Kind::arrow, AnnotationLineMode::curve, arrow, false},
          Case{Kind::rectangle, AnnotationLineMode::straight, straight, false}}) {
        canvas->tool = c.tool;
        canvas->toolFor(Kind::line).keepLineMode(c.mode);
        canvas->toolFor(Kind::arrow).keepLineMode(c.mode);
        EXPECT_EQ(canvas->canEditNodes(c.m), c.editable);
    }
    canvas->tool.reset();
    EXPECT_TRUE(canvas->canEditNodes(curve));

    // The rectangle tool never finds an ellipse's edge.
    select(Rect(50, 50, 500, 400));
    const CaptureMark ellipse = mark(Kind::ellipse, {100, 100}, {300, 200});
    EXPECT_TRUE(canvas->annotationEdge({300, 150}, ellipse));
    canvas->tool = Kind::rectangle;
    EXPECT_FALSE(canvas->annotationEdge({300, 150}, ellipse));
    canvas->tool.reset();

    // A segment point within 0.001 of a polygon selection's edge still counts.
    canvas->setSelectionPolygon(*CapturePolygon::make({{100, 100}, {400, 100}, {400, 400}}));
    const CaptureMark rect = mark(Kind::rectangle, {150, 100.0005}, {350, 300});
    const auto onEdge = canvas->annotationEdge({250, 100.0005}, rect);
    ASSERT_TRUE(onEdge);
    const CaptureMark outside = mark(Kind::rectangle, {150, 90}, {350, 300});
    EXPECT_FALSE(canvas->annotationEdge({250, 90}, outside));
}

TEST_F(CaptureCanvasPointerTest, SnapGuidesAreCachedUntilNewControlsArrive)
{
    make();
    canvas->windowTargets.clear();
    canvas->windowRects.clear();
    EXPECT_EQ(canvas->snapGuides().x, (std::vector<double>{0, 800}));
    EXPECT_EQ(canvas->snapGuides().y, (std::vector<double>{0, 600}));
    make();
    const auto guides = canvas->snapGuides();
    EXPECT_EQ(guides.x, (std::vector<double>{0, 800, 100, 400, 450, 700, 500, 700}));  // duplicates kept
    canvas->addDiscoveredControls({Rect(120, 220, 50, 30)}, 11);
    EXPECT_FALSE(canvas->cachedSnapGuides);
    EXPECT_EQ(canvas->snapGuides().x.size(), 10u);
    // A duplicate (within 0.5) neither grows the list nor drops the cache.
    canvas->addDiscoveredControls({Rect(120.4, 220.3, 50.2, 30)}, 11);
    EXPECT_TRUE(canvas->cachedSnapGuides);
    EXPECT_EQ(canvas->discoveredControls[11].size(), 1u);
}

// --- Hover chain ----------------------------------------------------------------------------------

TEST_F(CaptureCanvasPointerTest, HoverChainKeepsTheOuterLevelAndWheelSteps)
{
    make();
    std::vector<std::pair<std::uint32_t, Point>> probes;
    canvas->onProbeElement = [&](const CaptureWindowTarget& t, Point p) { probes.emplace_back(t.windowID, p); };
    canvas->addDiscoveredControls({Rect(120, 220, 100, 60), Rect(130, 230, 40, 30)}, 11);
    move({150, 250});
    ASSERT_EQ(canvas->hoverChain.size(), 4u);
    EXPECT_EQ(canvas->hovered(), Rect(130, 230, 40, 30));
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.back().first, 11u);

    // A wheel notch away from the user steps outward; the window level is kept on the next move.
    const auto wheel = [&](QPoint angle, QPoint pixels, Qt::ScrollPhase phase) {
        QWheelEvent e(QPointF(at({150, 250})), QPointF(), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(canvas, &e);
    };
    wheel({0, 120}, {}, Qt::NoScrollPhase);
    wheel({0, 120}, {}, Qt::NoScrollPhase);
    EXPECT_EQ(canvas->hovered(), Rect(100, 200, 300, 250));
    move({300, 400});
    EXPECT_EQ(canvas->hovered(), Rect(100, 200, 300, 250));
    // The kept window is gone: back to 0.
    move({600, 100});
    EXPECT_EQ(canvas->hoverLevel, 0);
    EXPECT_EQ(canvas->hovered(), Rect(500, 50, 200, 150));

    // Trackpad deltas 10, 5, 5: one step with 2 left; a phase end clears it; momentum is swallowed.
    wheel({}, {0, 10}, Qt::ScrollUpdate);
    wheel({}, {0, 5}, Qt::ScrollUpdate);
    EXPECT_EQ(canvas->hoverLevel, 0);
    wheel({}, {0, 5}, Qt::ScrollUpdate);
    EXPECT_EQ(canvas->hoverLevel, 1);
    EXPECT_EQ(canvas->wheelRemainder, 2);
    wheel({}, {0, 40}, Qt::ScrollMomentum);
    EXPECT_EQ(canvas->hoverLevel, 1);
    wheel({}, {}, Qt::ScrollEnd);
    EXPECT_EQ(canvas->wheelRemainder, 0);

    // Stepping past either end: no change and no redraw.
    const int changes = canvas->hoverChanges;
    canvas->stepHoverLevel(5);
    EXPECT_EQ(canvas->hoverLevel, 1);
    canvas->stepHoverLevel(-5);
    EXPECT_EQ(canvas->hoverLevel, 0);
    canvas->stepHoverLevel(-1);
    EXPECT_EQ(canvas->hoverLevel, 0);
    EXPECT_EQ(canvas->hoverChanges, changes);
}

TEST_F(CaptureCanvasPointerTest, KeyboardEchoKeepsTheKeyboardPointer)
{
    make();
    canvas->nudgePointer({150.5, 250.5}, {150, 250});
    ASSERT_TRUE(canvas->keyboardPointer);
    EXPECT_TRUE(canvas->keyboardCursorLayer);
    move({150, 250});
    EXPECT_TRUE(canvas->keyboardPointer);
    EXPECT_EQ(canvas->pointer, (Point{150.5, 250.5}));
    move({151, 250});
    EXPECT_FALSE(canvas->keyboardPointer);
    EXPECT_FALSE(canvas->keyboardCursorLayer);
    EXPECT_FALSE(canvas->hidSystemCursor);
}

TEST_F(CaptureCanvasPointerTest, CursorRules)
{
    make();
    const auto shape = [&](Point p) {
        move(p);
        return canvas->QWidget::cursor().shape();
    };
    // 6: nothing selected.
    EXPECT_EQ(shape({50, 50}), Qt::CrossCursor);
    select(Rect(200, 200, 300, 200));
    // 11: the handles, with both system versions.
    sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    EXPECT_EQ(shape({200, 200}), Qt::SizeBDiagCursor);
    EXPECT_EQ(shape({350, 400}), Qt::SizeVerCursor);
    sim->simPermissions().setOperatingSystemVersion({14, 0, 0});
    EXPECT_EQ(shape({500, 400}), Qt::CrossCursor);
    EXPECT_EQ(shape({500, 300}), Qt::SizeHorCursor);
    // 14–15: outside and inside.
    EXPECT_EQ(shape({100, 600}), Qt::CrossCursor);
    EXPECT_EQ(shape({300, 300}), Qt::OpenHandCursor);
    canvas->tool = Kind::text;
    EXPECT_EQ(shape({310, 300}), Qt::IBeamCursor);
    canvas->tool = Kind::rectangle;
    EXPECT_EQ(shape({320, 300}), Qt::CrossCursor);
    canvas->tool.reset();
    // 13: the selected mark's edge; 9: its polygon vertex.
    canvas->annotations.marks = {mark(Kind::rectangle, {250, 250}, {350, 350})};
    canvas->selectedMark = 0;
    EXPECT_EQ(shape({300, 250}), Qt::OpenHandCursor);
    // 7: redaction.
    canvas->redaction = CaptureCanvas::Redaction{CaptureCanvas::Redaction::Ready{{Rect(220, 220, 40, 20)}}};
    EXPECT_EQ(shape({230, 230}), Qt::PointingHandCursor);
    EXPECT_EQ(shape({400, 380}), Qt::ArrowCursor);
    canvas->redaction.reset();
    // 3: anchors.
    canvas->clearSelection(true, false, false);
    canvas->beginAnchors();
    canvas->anchorPoints = std::vector<Point>{{100, 100}, {300, 100}, {200, 300}};
    EXPECT_EQ(shape({105, 105}), Qt::PointingHandCursor);
    EXPECT_EQ(shape({150, 200}), Qt::CrossCursor);
    canvas->endAnchors();
    // 5: a resize drag keeps its handle's cursor.
    select(Rect(200, 200, 300, 200));
    press({500, 300});
    move({560, 300}, Qt::LeftButton);
    EXPECT_EQ(canvas->QWidget::cursor().shape(), Qt::SizeHorCursor);
    release({560, 300});
}

// --- Press, drag and release -----------------------------------------------------------------------

TEST_F(CaptureCanvasPointerTest, ClicksSelectTheHoveredRectangleOrTheDisplay)
{
    make();
    int changes = 0;
    canvas->onSelectionChanged = [&] { ++changes; };
    canvas->addDiscoveredControls({Rect(120, 220, 100, 60)}, 11);
    move({150, 250});
    click({150, 250});
    EXPECT_EQ(canvas->selection(), Rect(120, 220, 100, 60));
    EXPECT_EQ(changes, 1);
    rightClick({150, 250});
    EXPECT_FALSE(canvas->selection());
    // A wheel step outward, then the window.
    move({151, 250});
    canvas->stepHoverLevel(1);
    click({151, 250});
    EXPECT_EQ(canvas->selection(), Rect(100, 200, 300, 250));
    rightClick({150, 250});
    move({30, 30});
    click({30, 30});
    EXPECT_EQ(canvas->selection(), Rect(0, 0, 800, 600));
    EXPECT_TRUE(canvas->annotations.past.empty());
}

TEST_F(CaptureCanvasPointerTest, DragSelectionSnapsToWindowEdgesOnlyFromEightPoints)
{
    make();
    // 3 points from a window edge at x = 400, within the first 8 points: no snap.
    dragFrom({395, 500}, {397, 505});
    EXPECT_EQ(canvas->selection(), Rect(395, 500, 2, 5));
    rightClick({10, 10});
    dragFrom({300, 500}, {397, 560});
    EXPECT_EQ(canvas->selection(), Rect(300, 500, 100, 60));
    rightClick({10, 10});
    dragFrom({300, 500}, {397, 560}, 4, Qt::AltModifier);
    EXPECT_EQ(canvas->selection(), Rect(300, 500, 97, 60));
    rightClick({10, 10});
    canvas->lockedAspectRatio = 1.0;
    dragFrom({300, 500}, {397, 597});
    EXPECT_EQ(canvas->selection(), Rect(300, 500, 97, 97));
    canvas->lockedAspectRatio.reset();
    rightClick({10, 10});
    // A drag leaving the display ends on its edge; skipped motion events change nothing.
    press({700, 100});
    move({720, 90}, Qt::LeftButton);
    move({2000, -300}, Qt::LeftButton);
    release({2000, -300});
    EXPECT_EQ(canvas->selection(), Rect(700, 0, 100, 100));
    rightClick({10, 10});
    dragFrom({200, 100}, {200, 300});
    EXPECT_FALSE(canvas->selection());  // zero width
    EXPECT_FALSE(canvas->hoverChain.empty());
}

TEST_F(CaptureCanvasPointerTest, DroppedMotionEventsDoNotDrift)
{
    make();
    select(Rect(100, 100, 200, 100));
    // A move: many small steps and one jump land on the same rectangle.
    dragFrom({150, 150}, {250, 180}, 37);
    const Rect stepped = *canvas->selection();
    select(Rect(100, 100, 200, 100));
    dragFrom({150, 150}, {250, 180}, 1);
    EXPECT_EQ(*canvas->selection(), stepped);
    EXPECT_EQ(stepped, Rect(200, 130, 200, 100));
    // Moving into a corner stops on the display edge with the size kept.
    dragFrom({250, 180}, {-500, -500}, 3);
    EXPECT_EQ(canvas->selection(), Rect(0, 0, 200, 100));
}

TEST_F(CaptureCanvasPointerTest, PressOutsideWithMarksOnlyShowsTheNotice)
{
    make();
    select(Rect(100, 100, 200, 100));
    canvas->annotations.marks = {mark(Kind::rectangle, {120, 120}, {180, 180})};
    dragFrom({500, 400}, {600, 500});
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 200, 100));
    EXPECT_EQ(canvas->annotations.marks.size(), 1u);
    EXPECT_TRUE(canvas->noticeView->isVisible());
    EXPECT_EQ(canvas->noticeLabel->text(), QStringLiteral("已有标注：拖边框调整选区，Esc 放弃标注"));
    // Without marks: under 3 points keeps the old selection, 3 points replace it.
    canvas->annotations.marks.clear();
    dragFrom({500, 400}, {502, 401});
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 200, 100));
    dragFrom({500, 400}, {560, 430});
    EXPECT_EQ(canvas->selection(), Rect(500, 400, 60, 30));
}

TEST_F(CaptureCanvasPointerTest, PolygonSelectionEdgeMovesAndDoubleClickInsertsAVertex)
{
    make();
    const auto triangle = *CapturePolygon::make({{100, 100}, {400, 100}, {250, 400}});
    canvas->setSelectionPolygon(triangle);
    canvas->refresh();
    // 4 points below the bottom edge (outside): a move of the whole polygon, one undo step.
    dragFrom({250, 96}, {260, 106});
    ASSERT_TRUE(canvas->polygon);
    EXPECT_EQ(canvas->polygon->vertices()[0], (Point{110, 110}));
    EXPECT_EQ(canvas->annotations.past.size(), 1u);
    // A double click there inserts a vertex and selects it.
    doubleClick({260, 106});
    ASSERT_TRUE(canvas->polygon);
    EXPECT_EQ(canvas->polygon->vertices().size(), 4u);
    EXPECT_EQ(canvas->polygon->vertices()[1], (Point{260, 110}));
    ASSERT_TRUE(canvas->selectedAnchor);
    EXPECT_EQ(canvas->selectedAnchor->value, (CaptureCanvas::AnchorSelection{CaptureCanvas::AnchorSelection::Region{1}}.value));
    // A vertex dragged onto another, or onto the line of two others, is refused.
    const auto before = *canvas->polygon;
    dragFrom({260, 110}, {110, 110}, 1);
    EXPECT_EQ(*canvas->polygon, before);
    dragFrom({260, 410}, {300, 110}, 1);
    EXPECT_EQ(*canvas->polygon, before);
    // The previous valid position stays.
    dragFrom({260, 410}, {300, 110}, 2);
    EXPECT_EQ(canvas->polygon->vertices()[3], (Point{280, 260}));
}

TEST_F(CaptureCanvasPointerTest, DoubleClicksCopyOpenTextsAndInsertNodes)
{
    make();
    int copies = 0;
    canvas->onCopy = [&] { ++copies; };
    select(Rect(100, 100, 500, 400));
    doubleClick({300, 300});
    EXPECT_EQ(copies, 1);
    CaptureMark text = mark(Kind::text, {150, 450}, {300, 450});
    text.text = QStringLiteral("hello");
    canvas->annotations.marks = {text, mark(Kind::line, {150, 200}, {450, 200}), mark(Kind::rectangle, {400, 300}, {550, 450})};
    doubleClick({160, 440});
    EXPECT_TRUE(canvas->textInput);
    EXPECT_EQ(canvas->editingIndex, 0);
    canvas->finishText(true);
    doubleClick({300, 200});
    EXPECT_EQ(canvas->annotations.marks[1].lineNodes().size(), 3u);
    EXPECT_EQ(copies, 1);
    // The rectangle tool on a rectangle's border: a node, and no tool afterwards.
    canvas->tool = Kind::rectangle;
    doubleClick({475, 450});
    EXPECT_EQ(canvas->annotations.marks[2].kind, Kind::polygon);
    EXPECT_FALSE(canvas->tool);
    EXPECT_EQ(copies, 1);
}

TEST_F(CaptureCanvasPointerTest, RectangleToolSelectsOnClickAndDrawsOverFromThreePoints)
{
    make();
    select(Rect(100, 100, 500, 400));
    canvas->annotations.marks = {mark(Kind::rectangle, {200, 200}, {300, 300})};
    canvas->tool = Kind::rectangle;
    click({200, 250});
    EXPECT_EQ(canvas->selectedMark, 0);
    EXPECT_EQ(canvas->annotations.marks.size(), 1u);
    press({200, 250});
    move({201, 251}, Qt::LeftButton);
    EXPECT_FALSE(canvas->draft);
    move({210, 262}, Qt::LeftButton);
    EXPECT_TRUE(canvas->draft);
    move({201, 251}, Qt::LeftButton);
    EXPECT_FALSE(canvas->draft);
    release({230, 290});
    ASSERT_EQ(canvas->annotations.marks.size(), 2u);
    EXPECT_EQ(canvas->annotations.marks[1].markRect(), Rect(200, 250, 30, 40));
    EXPECT_EQ(canvas->annotations.past.size(), 1u);
}

TEST_F(CaptureCanvasPointerTest, ShapesWithShiftAndPenSampling)
{
    make();
    select(Rect(100, 100, 500, 400));
    canvas->tool = Kind::rectangle;
    dragFrom({200, 200}, {260, 220}, 3, Qt::ShiftModifier);
    EXPECT_EQ(canvas->annotations.marks.back().end, (Point{260, 260}));
    canvas->tool = Kind::line;
    dragFrom({200, 200}, {300, 205}, 3, Qt::ShiftModifier);
    EXPECT_NEAR(canvas->annotations.marks.back().end.y, 200, 1e-9);
    canvas->tool = Kind::mosaic;
    dragFrom({200, 200}, {260, 220}, 3, Qt::ShiftModifier);
    EXPECT_EQ(canvas->annotations.marks.back().end, (Point{260, 220}));
    // The pen: the first move always adds a point, later ones only from 2 points on.
    canvas->tool = Kind::pen;
    press({200, 200});
    move({201, 200}, Qt::LeftButton);
    move({202, 200}, Qt::LeftButton);
    move({204, 200}, Qt::LeftButton);
    release({204, 200});
    EXPECT_EQ(canvas->annotations.marks.back().freehandPoints, (std::vector<Point>{{200, 200}, {201, 200}, {204, 200}}));
    dragFrom({200, 200}, {300, 230}, 5, Qt::ShiftModifier);
    EXPECT_EQ(canvas->annotations.marks.back().freehandPoints.size(), 2u);
}

TEST_F(CaptureCanvasPointerTest, MarksMoveOnlyTowardsTheSelectionAndTextBoxesResize)
{
    make();
    select(Rect(100, 100, 400, 300));
    canvas->annotations.marks = {mark(Kind::rectangle, {80, 200}, {180, 250})};
    dragFrom({130, 250}, {100, 250}, 2);
    EXPECT_EQ(canvas->annotations.marks[0].start.x, 80);  // not further out
    dragFrom({130, 250}, {170, 250}, 2);
    EXPECT_EQ(canvas->annotations.marks[0].start.x, 120);  // towards the selection: free

    // A text box narrowed to its minimum and widened to the selection's edge.
    CaptureMark text = mark(Kind::text, {200, 300}, {300, 300});
    text.text = QStringLiteral("abc");
    text.hasFixedTextWidth = true;
    canvas->annotations.marks = {text};
    canvas->selectedMark = 0;
    canvas->tool.reset();
    canvas->refresh();
    ASSERT_TRUE(canvas->editableTextBox());
    const Rect box = canvas->annotations.marks[0].bounds();
    dragFrom({box.maxX(), box.midY()}, {box.minX() - 50, box.midY()});
    EXPECT_EQ(canvas->annotations.marks[0].bounds().width(), 36);
    const Rect narrowed = canvas->annotations.marks[0].bounds();
    dragFrom({narrowed.maxX(), narrowed.midY()}, {900, narrowed.midY()});
    EXPECT_EQ(canvas->annotations.marks[0].bounds().maxX(), 500);
}

TEST_F(CaptureCanvasPointerTest, NumbersAndTextBoxes)
{
    make();
    select(Rect(100, 100, 300, 300));
    canvas->tool = Kind::number;
    click({200, 200});
    click({300, 300});
    ASSERT_EQ(canvas->annotations.marks.size(), 2u);
    EXPECT_EQ(canvas->annotations.marks[0].number, 1);
    EXPECT_EQ(canvas->annotations.marks[1].number, 2);
    canvas->tool = Kind::text;
    click({395, 105});
    ASSERT_TRUE(canvas->editingMark);
    EXPECT_EQ(canvas->editingMark->start, (Point{320, 130}));
    EXPECT_EQ(canvas->editingMark->end.x, 400);
    canvas->finishText(false);
    select(Rect(100, 100, 50, 50));
    click({140, 140});
    ASSERT_TRUE(canvas->editingMark);
    EXPECT_EQ(canvas->editingMark->start.x, 100);
    canvas->finishText(false);
}

TEST_F(CaptureCanvasPointerTest, RightClickStepsBack)
{
    make();
    int cancels = 0;
    canvas->onCancel = [&] { ++cancels; };
    // During a gesture: the press state comes back, with no undo step.
    select(Rect(100, 100, 200, 100));
    press({150, 150});
    move({250, 250}, Qt::LeftButton);
    rightClick({250, 250});
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 200, 100));
    EXPECT_FALSE(canvas->drag);
    release({250, 250});
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 200, 100));
    EXPECT_TRUE(canvas->annotations.past.empty());
    // A rectangle selection is cleared; marks are parked with the notice.
    rightClick({10, 10});
    EXPECT_FALSE(canvas->selection());
    select(Rect(100, 100, 200, 100));
    canvas->annotations.marks = {mark(Kind::rectangle, {120, 120}, {180, 180})};
    rightClick({10, 10});
    EXPECT_FALSE(canvas->selection());
    ASSERT_TRUE(canvas->parkedState);
    EXPECT_EQ(canvas->parkedState->annotations.marks.size(), 1u);
    EXPECT_EQ(canvas->noticeLabel->text(), QStringLiteral("已放弃本次标注 · ⌘Z 恢复"));
    EXPECT_EQ(cancels, 0);
    rightClick({10, 10});
    EXPECT_EQ(cancels, 1);
}

TEST_F(CaptureCanvasPointerTest, PopoverSizeLabelRedactionAndStrayReleases)
{
    make();
    select(Rect(100, 100, 300, 200));
    canvas->refresh();
    ASSERT_TRUE(canvas->dimensions->isVisible());
    const Rect label = canvas->fromWidget(QRectF(canvas->dimensions->geometry()));
    click(label.center());
    ASSERT_TRUE(canvas->loadedSizePopover);
    EXPECT_TRUE(canvas->loadedSizePopover->isVisible());
    click({600, 500});
    EXPECT_FALSE(canvas->loadedSizePopover->isVisible());
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 300, 200));

    // A release without a press changes nothing.
    release({300, 300});
    EXPECT_EQ(canvas->selection(), Rect(100, 100, 300, 200));
    EXPECT_FALSE(canvas->drag);

    // A candidate covered by a click.
    canvas->redaction = CaptureCanvas::Redaction{
        CaptureCanvas::Redaction::Ready{{Rect(150, 150, 40, 20), Rect(250, 150, 40, 20)}}};
    canvas->refresh();
    EXPECT_EQ(canvas->redactionCandidates().size(), 2u);
    canvas->toolFor(Kind::cover).keepStyle(AnnotationStyle::fill(AnnotationColor::white));
    click({160, 160});
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    EXPECT_EQ(canvas->annotations.marks[0].kind, Kind::cover);
    EXPECT_EQ(canvas->annotations.marks[0].fillColor, AnnotationColor::white);
    EXPECT_EQ(canvas->redactionCandidates().size(), 1u);
    click({500, 500});
    EXPECT_EQ(canvas->annotations.marks.size(), 1u);
}

TEST_F(CaptureCanvasPointerTest, TextModeCopiesOnEveryRelease)
{
    make(CaptureMode::text);
    int copies = 0;
    canvas->onCopy = [&] { ++copies; };
    dragFrom({100, 100}, {300, 200});
    EXPECT_EQ(copies, 1);
    dragFrom({150, 150}, {160, 160});
    EXPECT_EQ(copies, 2);
}

// --- Anchors and polylines -------------------------------------------------------------------------

TEST_F(CaptureCanvasPointerTest, AnchorsMakeThePolygonSelection)
{
    make();
    canvas->beginAnchors();
    ASSERT_TRUE(canvas->anchorPoints);
    click({100, 100});
    click({300, 100});
    // Within 9 points of the first anchor with only 2 anchors: a third anchor.
    click({105, 105});
    EXPECT_EQ(canvas->anchorPoints->size(), 3u);
    canvas->anchorPoints = std::vector<Point>{{100, 100}, {300, 100}};
    const int before = beeps();
    canvas->closeAnchors();
    EXPECT_EQ(beeps(), before + 1);
    canvas->anchorPoints->push_back({500, 100});  // collinear
    canvas->closeAnchors();
    EXPECT_EQ(beeps(), before + 2);
    canvas->anchorPoints->back() = {200, 300};
    canvas->annotations.past.push_back(CaptureAnnotations::Edit::marks({}));
    click({108, 100});
    EXPECT_FALSE(canvas->anchorPoints);
    ASSERT_TRUE(canvas->polygon);
    EXPECT_EQ(canvas->polygon->vertices().size(), 3u);
    EXPECT_TRUE(canvas->annotations.marks.empty());
    EXPECT_TRUE(canvas->annotations.past.empty());
}

TEST_F(CaptureCanvasPointerTest, AnchorsOfAPolygonMark)
{
    make();
    select(Rect(100, 100, 400, 300));
    canvas->tool = Kind::polygon;
    canvas->anchorPoints = std::vector<Point>{};
    EXPECT_FALSE(canvas->newAnchor({50, 50}));  // outside the selection
    click({150, 150});
    canvas->snapAngles = true;
    EXPECT_NEAR(canvas->newAnchor({250, 153})->y, 150, 1e-9);
    canvas->snapAngles = false;
    click({250, 150});
    EXPECT_FALSE(canvas->newAnchor({250, 150}));  // a duplicate
    click({200, 300});
    click({152, 152});
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    EXPECT_EQ(canvas->annotations.marks[0].kind, Kind::polygon);
    EXPECT_EQ(canvas->annotations.past.size(), 1u);
    EXPECT_EQ(canvas->selectedMark, 0);
    // The live segment starts again from the new last anchor.
    canvas->tool = Kind::polygon;
    canvas->anchorPoints = std::vector<Point>{{150, 150}, {250, 150}};
    canvas->pointer = Point{300, 300};
    canvas->removeLastAnchor();
    EXPECT_EQ(canvas->anchorPoints->size(), 1u);
    EXPECT_EQ(canvas->anchorPointer, (Point{300, 300}));
}

TEST_F(CaptureCanvasPointerTest, Polylines)
{
    make();
    select(Rect(100, 100, 400, 300));
    canvas->tool = Kind::line;
    canvas->changeLineMode(AnnotationLineMode::polyline);
    click({150, 150});
    click({250, 150});
    click({250, 250});
    EXPECT_EQ(canvas->polylineNodes.size(), 3u);
    EXPECT_TRUE(canvas->canClosePolyline({155, 155}));
    click({155, 155});
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    EXPECT_TRUE(canvas->annotations.marks[0].lineShape->isClosed());
    EXPECT_EQ(canvas->annotations.marks[0].lineShape->asPolyline()->interior, (std::vector<Point>{{250, 150}}));
    // Ends that coincide cannot close; a double click adds at most one node and finishes open.
    canvas->polylineNodes = {{150, 150}, {250, 150}, {250, 250}, {150, 150}};
    EXPECT_FALSE(canvas->canClosePolyline({150, 150}));
    canvas->polylineNodes = {{150, 150}};
    doubleClick({300, 300});
    ASSERT_EQ(canvas->annotations.marks.size(), 2u);
    EXPECT_EQ(canvas->annotations.marks[1].lineNodes(), (std::vector<Point>{{150, 150}, {300, 300}}));
    EXPECT_TRUE(canvas->polylineNodes.empty());
    // One node adds no mark.
    canvas->polylineNodes = {{150, 150}};
    canvas->finishPolyline(false);
    EXPECT_EQ(canvas->annotations.marks.size(), 2u);
    EXPECT_TRUE(canvas->polylineNodes.empty());
}
