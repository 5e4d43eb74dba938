#include "Capture/CaptureImage.h"
#include "Capture/CaptureMark.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

CaptureMark lineMark(CaptureMark::Kind kind, Point start, Point end,
                     AnnotationStroke::Width width = AnnotationStroke::Width::medium)
{
    CaptureMark mark;
    mark.kind = kind;
    mark.start = start;
    mark.end = end;
    mark.stroke = {AnnotationColor::red, width};
    return mark;
}

double headLength(const std::optional<CaptureMark::ArrowGeometry>& head) { return head ? head->length : -1; }

// A white photo of `pixels` over `points`.
CaptureImage whitePhoto(int pixels, double points)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return {image, {points, points}};
}

}  // namespace

TEST(CaptureMarkGeometryTest, ArrowHeadsFollowLengthStyleAndShape)
{
    // Medium: 0.45 × 20 = 9 below the cap; 0.45 × 100 = 45 capped at 14.
    EXPECT_DOUBLE_EQ(headLength(lineMark(CaptureMark::Kind::arrow, {0, 0}, {20, 0}).arrowHeads().end), 9);
    EXPECT_DOUBLE_EQ(headLength(lineMark(CaptureMark::Kind::arrow, {0, 0}, {100, 0}).arrowHeads().end), 14);
    // Heavy and 4 long: 1.8.
    EXPECT_DOUBLE_EQ(
        headLength(lineMark(CaptureMark::Kind::arrow, {0, 0}, {4, 0}, AnnotationStroke::Width::heavy).arrowHeads().end), 1.8);

    // Without a custom style: an arrow has a filled end head only, a line none.
    const CaptureMark::ArrowHeads arrow = lineMark(CaptureMark::Kind::arrow, {0, 0}, {50, 0}).arrowHeads();
    EXPECT_FALSE(arrow.start);
    EXPECT_TRUE(arrow.end);
    const CaptureMark::ArrowHeads line = lineMark(CaptureMark::Kind::line, {0, 0}, {50, 0}).arrowHeads();
    EXPECT_FALSE(line.start || line.end);
    // An arrow whose ends coincide has no head.
    EXPECT_FALSE(lineMark(CaptureMark::Kind::arrow, {5, 5}, {5, 5}).arrowHeads().end);

    // A closed shape has no heads whatever its ends.
    CaptureMark closed = lineMark(CaptureMark::Kind::arrow, {0, 0}, {50, 0});
    closed.customLineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::both, AnnotationLineStyle::Head::filled};
    closed.lineShape = CaptureLineShape::polyline({{25, 40}}, true);
    const CaptureMark::ArrowHeads none = closed.arrowHeads();
    EXPECT_FALSE(none.start || none.end);
}

TEST(CaptureMarkGeometryTest, EndHeadOfAPolylinePointsAlongItsStraightRun)
{
    struct Case {
        const char* name;
        std::vector<Point> interior;
        Point guide;
    };
    // The run ends at (100, 0); the guide is the farthest node of the straight run before it.
    const std::vector<Case> cases{
        {"last three nodes collinear", {{0, 50}, {20, 0}, {60, 0}}, {20, 0}},
        {"the last segment turns", {{20, 40}, {60, 30}}, {60, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureMark mark = lineMark(CaptureMark::Kind::arrow, {0, 0}, {100, 0});
        mark.lineShape = CaptureLineShape::polyline(c.interior, false);
        const std::vector<Point> nodes = mark.lineNodes();
        EXPECT_EQ(CaptureMark::tangentGuide(nodes, int(nodes.size()) - 1, -1), c.guide);
        const std::optional<CaptureMark::ArrowGeometry> head = mark.arrowHeads().end;
        ASSERT_TRUE(head);
        const double dx = 100 - c.guide.x, dy = 0 - c.guide.y;
        const double len = std::hypot(dx, dy);
        EXPECT_NEAR(head->base.x, 100 - 14 * dx / len, 1e-9);
        EXPECT_NEAR(head->base.y, -14 * dy / len, 1e-9);
    }
}

TEST(CaptureMarkGeometryTest, PolylinePulledBackSkipsTheNodesItPassed)
{
    CaptureMark mark = lineMark(CaptureMark::Kind::line, {0, 0}, {100, 0});
    mark.lineShape = CaptureLineShape::polyline({{3, 0}, {6, 0}, {50, 30}, {97, 0}}, false);
    const QPainterPath path = mark.linePath({8, 0}, {92, 0});
    // From (8, 0) straight to (50, 30), then to (92, 0): the nodes within the pull-backs are gone.
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(8, 0));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(50, 30));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(92, 0));
}

TEST(CaptureMarkGeometryTest, HitTestsByKind)
{
    CaptureMark rectangle = lineMark(CaptureMark::Kind::rectangle, {0, 0}, {100, 60});
    CaptureMark ellipse = rectangle;
    ellipse.kind = CaptureMark::Kind::ellipse;
    CaptureMark polygon;
    polygon.kind = CaptureMark::Kind::polygon;
    polygon = polygon.replacingPolygon(*CapturePolygon::make({{0, 0}, {100, 0}, {50, 80}}));
    CaptureMark cover = rectangle;
    cover.kind = CaptureMark::Kind::cover;
    CaptureMark emptyPolygon;
    emptyPolygon.kind = CaptureMark::Kind::polygon;
    CaptureMark pen = lineMark(CaptureMark::Kind::pen, {0, 0}, {40, 0});
    pen.freehandPoints = {{20, 20}};  // one sampled point: the stroke is start–end
    CaptureMark arrow = lineMark(CaptureMark::Kind::arrow, {0, 0}, {100, 0});

    struct Case {
        const char* name;
        const CaptureMark& mark;
        Point point;
        bool hit;
    };
    const std::vector<Case> cases{
        {"rectangle border", rectangle, {1, 30}, true},
        {"rectangle inside away from the border", rectangle, {50, 30}, false},
        {"rectangle outside the band", rectangle, {-10, 30}, false},
        {"ellipse outline", ellipse, {0.5, 30}, true},
        {"ellipse inside away from the outline", ellipse, {50, 30}, false},
        {"polygon inside", polygon, {50, 30}, true},
        {"polygon outside", polygon, {95, 70}, false},
        {"cover inside", cover, {50, 30}, true},
        {"cover just outside", cover, {103, 30}, true},
        {"polygon mark without a polygon", emptyPolygon, {0, 0}, false},
        {"one-point pen along start–end", pen, {20, 1}, true},
        {"one-point pen at the sampled point", pen, {20, 20}, false},
        {"arrow head", arrow, {95, 2}, true},
        {"arrow line", arrow, {50, 3}, true},
        {"arrow aside", arrow, {50, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mark.hit(c.point), c.hit);
    }
    EXPECT_TRUE(emptyPolygon.bounds().isNull());
    EXPECT_EQ(pen.bounds(), Rect(0, 0, 40, 0));
}

TEST(CaptureMarkGeometryTest, MovingACoverMovesItsPolygonAndBox)
{
    CaptureMark cover;
    cover.kind = CaptureMark::Kind::cover;
    cover = cover.replacingPolygon(*CapturePolygon::make({{10, 10}, {30, 10}, {20, 40}}));
    EXPECT_EQ(cover.start, Point(10, 10));
    EXPECT_EQ(cover.end, Point(30, 40));
    const CaptureMark moved = cover.translated(5, -2);
    EXPECT_EQ(moved.polygon->vertices(), (std::vector<Point>{{15, 8}, {35, 8}, {25, 38}}));
    EXPECT_EQ(moved.start, Point(15, 8));
    EXPECT_EQ(moved.end, Point(35, 38));

    CaptureMark pen = lineMark(CaptureMark::Kind::pen, {0, 0}, {4, 4});
    pen.freehandPoints = {{0, 0}, {2, 3}, {4, 4}};
    const CaptureMark movedPen = pen.translated(1, 1);
    EXPECT_EQ(movedPen.freehandPoints, (std::vector<Point>{{1, 1}, {3, 4}, {5, 5}}));
    EXPECT_EQ(movedPen.end, Point(5, 5));
}

TEST(CaptureMarkGeometryTest, SelectionBoundsTakeTheStrokeAndTheHeads)
{
    // Medium: outset 1.5 + 2 = 3.5; the head reaches 0.45 × 14 = 6.3 either side of the line.
    const CaptureMark arrow = lineMark(CaptureMark::Kind::arrow, {0, 0}, {100, 0});
    const Rect selection = arrow.selectionBounds();
    EXPECT_DOUBLE_EQ(selection.minX(), -3.5);
    EXPECT_NEAR(selection.maxY(), 6.3 + 3.5, 1e-9);
    CaptureMark mosaic = lineMark(CaptureMark::Kind::mosaic, {10, 10}, {20, 30});
    EXPECT_EQ(mosaic.selectionBounds(), Rect(7, 7, 16, 26));
}

TEST(CaptureMarkDrawingTest, DrawnPixels)
{
    // 40 × 40 points at scale 1, white; marks drawn through the renderer.
    const CaptureImage photo = whitePhoto(40, 40);
    const Rect all(0, 0, 40, 40);

    // A cover without antialiasing fills exactly its rectangle: points (10, 10)–(20, 30) are
    // columns 10..19 and rows 10..29.
    CaptureMark cover = lineMark(CaptureMark::Kind::cover, {10, 10}, {20, 30});
    cover.fillColor = AnnotationColor::blue;
    const QImage covered = *photo.render(all, {cover}, std::nullopt);
    const QRgb blue = AnnotationColor(AnnotationColor::blue).color().rgb();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 30;
            ASSERT_EQ(covered.pixel(x, y) == blue, inside) << x << "," << y;
        }

    // A highlighter over white: white blended with the colour at 0.36.
    CaptureMark highlighter = lineMark(CaptureMark::Kind::highlighter, {5, 20}, {35, 20});
    highlighter.stroke.color = AnnotationColor::green;
    const QImage highlighted = *photo.render(all, {highlighter}, std::nullopt);
    const QColor green = AnnotationColor(AnnotationColor::green).color();
    const QColor drawn = highlighted.pixelColor(20, 20);
    EXPECT_NEAR(drawn.red(), std::lround(255 * 0.64 + green.red() * 0.36), 1);
    EXPECT_NEAR(drawn.green(), std::lround(255 * 0.64 + green.green() * 0.36), 1);
    EXPECT_NEAR(drawn.blue(), std::lround(255 * 0.64 + green.blue() * 0.36), 1);

    // A line whose ends coincide leaves the photo as it was.
    const QImage untouched = *photo.render(all, {lineMark(CaptureMark::Kind::line, {20, 20}, {20, 20})}, std::nullopt);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(untouched.pixel(x, y), qRgb(255, 255, 255));
}

TEST(CaptureMarkDrawingTest, OpenHeadsRunTheLineToTheTipWithButtCaps)
{
    // At scale 2 a heavy horizontal arrow from (5, 20) to (35, 20) points.
    const CaptureImage photo = whitePhoto(80, 40);
    CaptureMark arrow = lineMark(CaptureMark::Kind::arrow, {5, 20}, {35, 20}, AnnotationStroke::Width::heavy);
    arrow.stroke.color = AnnotationColor::black;
    const auto darkAt = [&](const CaptureMark& mark, int x, int y) {
        return QColor(photo.render({0, 0, 40, 40}, {mark}, std::nullopt)->pixel(x, y)).lightness() < 128;
    };
    // Filled: round caps reach behind the start (4 points wide = 8 pixels: 2 points = 4 pixels back).
    EXPECT_TRUE(darkAt(arrow, 2 * 5 - 3, 40));
    arrow.customLineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::end, AnnotationLineStyle::Head::open};
    // Open: butt caps stop at the start, and the line reaches the tip.
    EXPECT_FALSE(darkAt(arrow, 2 * 5 - 3, 40));
    EXPECT_TRUE(darkAt(arrow, 2 * 35 - 2, 40));

    // A filled heavy arrow 4 points long: 1.8-point heads are no longer than half the width, so the
    // caps are butt and nothing is drawn behind the start.
    CaptureMark shortArrow = lineMark(CaptureMark::Kind::arrow, {10, 20}, {14, 20}, AnnotationStroke::Width::heavy);
    shortArrow.stroke.color = AnnotationColor::black;
    EXPECT_TRUE(darkAt(shortArrow, 2 * 11, 40));
    EXPECT_FALSE(darkAt(shortArrow, 2 * 10 - 3, 40));
}
