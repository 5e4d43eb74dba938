#include "Capture/CaptureLineShape.h"
#include "Capture/CaptureMark.h"
#include "Capture/CapturePolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace markediting {

using Kind = CaptureMark::Kind;

const Rect editBounds(0, 0, 1000, 1000);

CaptureMark lineMark(Point start, Point end, std::optional<CaptureLineShape> shape = std::nullopt)
{
    CaptureMark mark;
    mark.kind = Kind::line;
    mark.start = start;
    mark.end = end;
    mark.lineShape = std::move(shape);
    return mark;
}

// A polyline mark through `nodes` (at least two).
CaptureMark polylineMark(const std::vector<Point>& nodes, bool closed)
{
    return lineMark(nodes.front(), nodes.back(),
                    CaptureLineShape::polyline(std::vector<Point>(nodes.begin() + 1, nodes.end() - 1), closed));
}

CaptureMark curveMark(const std::vector<CaptureBezierSegment>& segments, bool closed)
{
    return lineMark(segments.front().start, segments.back().end, CaptureLineShape::curve(segments, closed));
}

CaptureBezierSegment bent(Point a, Point b)
{
    const Point d{b.x - a.x, b.y - a.y};
    return {
        a, {a.x + d.x / 3 - d.y / 4, a.y + d.y / 3 + d.x / 4}, {a.x + 2 * d.x / 3 - d.y / 4, a.y + 2 * d.y / 3 + d.x / 4}, b, 1};
}

// A chain of bent segments through `points`; closed when the last point repeats the first.
std::vector<CaptureBezierSegment> chain(const std::vector<Point>& points)
{
    std::vector<CaptureBezierSegment> segments;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) segments.push_back(bent(points[i], points[i + 1]));
    return segments;
}

CaptureMark boxMark(Kind kind, Point start, Point end)
{
    CaptureMark mark;
    mark.kind = kind;
    mark.start = start;
    mark.end = end;
    return mark;
}

CaptureMark polygonMark(const std::vector<Point>& vertices)
{
    CaptureMark mark;
    mark.kind = Kind::polygon;
    return mark.replacingPolygon(*CapturePolygon::make(vertices));
}

const CaptureLineShape::Curve& curveOf(const CaptureMark& mark) { return *mark.lineShape->asCurve(); }

// The nodes of an outline as the user sees them: a polygon's vertices, a rectangle's corners, a
// line's nodes.
std::vector<Point> outlineNodes(const CaptureMark& mark)
{
    if (mark.kind == Kind::arrow || mark.kind == Kind::line) return mark.lineNodes();
    if (mark.polygon) return mark.polygon->vertices();
    const Rect b = mark.bounds();
    return {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()}, {b.minX(), b.maxY()}};
}

bool outlineClosed(const CaptureMark& mark)
{
    if (mark.kind == Kind::arrow || mark.kind == Kind::line) return mark.lineShape && mark.lineShape->isClosed();
    return true;
}

// Two consecutive equal nodes, the closing pair of a closed outline included.
bool hasConsecutiveEqualNodes(const CaptureMark& mark)
{
    const std::vector<Point> nodes = outlineNodes(mark);
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        if (nodes[i] == nodes[i + 1]) return true;
    return outlineClosed(mark) && nodes.size() > 1 && nodes.front() == nodes.back();
}

void expectNearPoint(Point actual, Point expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void expectSameSegments(const std::vector<CaptureBezierSegment>& actual, const std::vector<CaptureBezierSegment>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        expectNearPoint(actual[i].start, expected[i].start);
        expectNearPoint(actual[i].firstControl, expected[i].firstControl);
        expectNearPoint(actual[i].secondControl, expected[i].secondControl);
        expectNearPoint(actual[i].end, expected[i].end);
        EXPECT_NEAR(actual[i].weight, expected[i].weight, 1e-9);
    }
}

// The tests sit in the namespace too, so that its helpers are found before any of the same name.

TEST(CaptureMarkEditingTest, HandlesListNodesThenEachSegmentsControls)
{
    const std::vector<CaptureBezierSegment> segments = chain({{100, 100}, {300, 100}, {200, 300}, {100, 100}});
    const CaptureMark closed = curveMark(segments, true);
    const std::vector<Point> handles = closed.lineHandles();
    const std::vector<Point> expected{segments[0].start,         segments[1].start,         segments[2].start,
                                      segments[0].firstControl,  segments[0].secondControl, segments[1].firstControl,
                                      segments[1].secondControl, segments[2].firstControl,  segments[2].secondControl};
    EXPECT_EQ(handles, expected);

    // Handle 6 is segment (6 − 3) / 2 = 1, odd: its second control, and nothing else moves.
    const CaptureMark dragged = closed.reshapedLine(6, {250, 250}, editBounds, false);
    std::vector<CaptureBezierSegment> moved = segments;
    moved[1].secondControl = {250, 250};
    EXPECT_EQ(curveOf(dragged).segments, moved);
    // Handle 7 is segment 2's first control, placed from that segment's start.
    EXPECT_EQ(curveOf(closed.reshapedLine(7, {120, 240}, editBounds, false)).segments[2].firstControl, (Point{120, 240}));

    const CaptureMark open = curveMark(chain({{0, 0}, {100, 0}}), false);
    EXPECT_EQ(open.lineHandles().size(), 4U);  // start, end, two controls
    EXPECT_EQ(polylineMark({{0, 0}, {5, 5}, {10, 0}}, true).lineHandles(), (std::vector<Point>{{0, 0}, {5, 5}, {10, 0}}));
}

TEST(CaptureMarkEditingTest, DraggingAStraightOrPolylineNode)
{
    const CaptureMark straight = lineMark({100, 100}, {300, 100});
    const CaptureMark poly = polylineMark({{100, 100}, {200, 200}, {300, 100}}, false);
    struct Row {
        std::string name;
        CaptureMark mark;
        int handle;
        Point to;
        bool snap;
        std::vector<Point> nodes;  // empty: the mark comes back unchanged
    };
    // 176° from (300, 100), 100 away, snaps to 180°; measured from node 0 itself it would stay put.
    const Point nearlyLevel{300 + 100 * std::cos(176 * std::numbers::pi / 180),
                            100 + 100 * std::sin(176 * std::numbers::pi / 180)};
    // 2° below the level from (200, 200), 100 away: snaps to the level.
    const Point slightlyDown{200 + 100 * std::cos(2 * std::numbers::pi / 180), 200 - 100 * std::sin(2 * std::numbers::pi / 180)};
    const Row rows[] = {
        {"end onto start", straight, 1, {100, 100}, false, {}},
        {"end onto itself", straight, 1, {300, 100}, false, {}},
        {"end moved", straight, 1, {250, 400}, false, {{100, 100}, {250, 400}}},
        {"end clamped into the bounds", straight, 1, {1200, -50}, false, {{100, 100}, {1000, 0}}},
        {"node 0 snaps from node 1", straight, 0, nearlyLevel, true, {{200, 100}, {300, 100}}},
        {"handle past the end", straight, 2, {0, 0}, false, {}},
        {"negative handle", straight, -1, {0, 0}, false, {}},
        {"interior node moved", poly, 1, {200, 50}, false, {{100, 100}, {200, 50}, {300, 100}}},
        {"interior node onto the next", poly, 1, {300, 100}, false, {}},
        {"interior node onto the previous", poly, 1, {100, 100}, false, {}},
        {"last node snaps from the previous", poly, 2, slightlyDown, true, {{100, 100}, {200, 200}, {300, 200}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CaptureMark before = row.mark;
        const CaptureMark result = row.mark.reshapedLine(row.handle, row.to, editBounds, row.snap);
        EXPECT_EQ(row.mark, before);
        if (row.nodes.empty()) {
            EXPECT_EQ(result, row.mark);
            continue;
        }
        ASSERT_EQ(result.lineNodes().size(), row.nodes.size());
        for (std::size_t i = 0; i < row.nodes.size(); ++i) expectNearPoint(result.lineNodes()[i], row.nodes[i]);
        EXPECT_EQ(bool(result.lineShape), bool(row.mark.lineShape));
        EXPECT_EQ(result.stroke, row.mark.stroke);
    }
}

TEST(CaptureMarkEditingTest, DraggingACurveNodeCarriesBothNeighbouringControls)
{
    const std::vector<CaptureBezierSegment> segments{{{100, 100}, {150, 200}, {250, 200}, {300, 100}, 1},
                                                     {{300, 100}, {350, 0}, {390, 5}, {400, 100}, 1}};
    const CaptureMark open = curveMark(segments, false);
    const Rect bounds(0, 0, 500, 500);

    // Node 1 moved by (20, 30): the second control before it and the first control after it move
    // alike; the control at (350, 0) would go below 0 with (20, −30) and is clamped.
    std::vector<CaptureBezierSegment> expected = segments;
    expected[0].secondControl = {270, 230};
    expected[0].end = {320, 130};
    expected[1].firstControl = {370, 30};
    expected[1].start = {320, 130};
    EXPECT_EQ(curveOf(open.reshapedLine(1, {320, 130}, bounds, false)).segments, expected);
    expected[0].secondControl = {270, 170};
    expected[0].end = {320, 70};
    expected[1].firstControl = {370, 0};
    expected[1].start = {320, 70};
    EXPECT_EQ(curveOf(open.reshapedLine(1, {320, 70}, bounds, false)).segments, expected);

    // The open curve's first node moves only the first segment; the mark's start follows.
    const CaptureMark first = open.reshapedLine(0, {90, 110}, bounds, false);
    EXPECT_EQ(first.start, (Point{90, 110}));
    EXPECT_EQ(curveOf(first).segments[0].firstControl, (Point{140, 210}));
    EXPECT_EQ(curveOf(first).segments[1], segments[1]);

    // A control handle moves alone (handle 3 + 1 = segment 0's second control).
    std::vector<CaptureBezierSegment> controlOnly = segments;
    controlOnly[0].secondControl = {260, 260};
    EXPECT_EQ(curveOf(open.reshapedLine(4, {260, 260}, bounds, false)).segments, controlOnly);

    // Unchanged: onto itself, onto a neighbouring node, and any handle outside the list.
    for (const auto& [handle, to] : std::vector<std::pair<int, Point>>{
             {1, {300, 100}}, {1, {100, 100}}, {1, {400, 100}}, {0, {300, 100}}, {7, {1, 1}}, {-1, {1, 1}}}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(open.reshapedLine(handle, to, bounds, false), open);
    }

    // On a closed curve node 0 also ends the last segment.
    const std::vector<CaptureBezierSegment> loop = chain({{100, 100}, {300, 100}, {200, 300}, {100, 100}});
    const CaptureMark closed = curveMark(loop, true);
    const CaptureMark moved = closed.reshapedLine(0, {110, 90}, editBounds, false);
    EXPECT_EQ(curveOf(moved).segments[2].end, (Point{110, 90}));
    expectNearPoint(curveOf(moved).segments[2].secondControl, {loop[2].secondControl.x + 10, loop[2].secondControl.y - 10});
    EXPECT_EQ(curveOf(moved).segments[0].start, (Point{110, 90}));
    EXPECT_TRUE(curveOf(moved).closed);
}

TEST(CaptureMarkEditingTest, RemovingNodes)
{
    const std::vector<CaptureBezierSegment> three = chain({{100, 100}, {300, 100}, {200, 300}, {100, 100}});
    const std::vector<CaptureBezierSegment> four = chain({{100, 100}, {300, 100}, {300, 300}, {100, 300}, {100, 100}});
    const std::vector<CaptureBezierSegment> openThree = chain({{0, 0}, {100, 0}, {200, 50}, {300, 0}});
    struct Row {
        std::string name;
        CaptureMark mark;
        int index;
        std::optional<std::vector<Point>> nodes;  // none: nothing can be removed
    };
    const Row rows[] = {
        {"straight line", lineMark({0, 0}, {10, 0}), 0, std::nullopt},
        {"two-node polyline", polylineMark({{0, 0}, {10, 0}}, false), 1, std::nullopt},
        {"three-node open polyline", polylineMark({{0, 0}, {5, 5}, {10, 0}}, false), 1, std::vector<Point>{{0, 0}, {10, 0}}},
        {"three-node closed polyline", polylineMark({{0, 0}, {5, 5}, {10, 0}}, true), 0, std::nullopt},
        {"four-node closed polyline", polylineMark({{0, 0}, {0, 9}, {5, 5}, {10, 0}}, true), 0,
         std::vector<Point>{{0, 9}, {5, 5}, {10, 0}}},
        {"polyline ends left equal", polylineMark({{0, 0}, {5, 5}, {0, 0}, {9, 9}}, false), 1, std::nullopt},
        {"closed curve of three", curveMark(three, true), 1, std::nullopt},
        {"open curve of one", curveMark(chain({{0, 0}, {100, 0}}), false), 0, std::nullopt},
        {"polygon of four", polygonMark({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 2, std::vector<Point>{{0, 0}, {10, 0}, {0, 10}}},
        {"polygon of three", polygonMark({{0, 0}, {10, 0}, {10, 10}}), 2, std::nullopt},
        {"rectangle without polygon", boxMark(Kind::rectangle, {0, 0}, {10, 10}), 0, std::nullopt},
        {"index past the nodes", polylineMark({{0, 0}, {5, 5}, {10, 0}}, false), 3, std::nullopt},
        {"negative index", polygonMark({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), -1, std::nullopt},
        {"index past a curve's nodes", curveMark(openThree, false), 4, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<CaptureMark> removed = row.mark.removingNode(row.index);
        ASSERT_EQ(removed.has_value(), row.nodes.has_value());
        if (removed) {
            EXPECT_EQ(outlineNodes(*removed), *row.nodes);
        }
    }

    // A closed curve of four joins the segments around the node; node 0 joins the last with the first.
    const std::optional<CaptureMark> joined = curveMark(four, true).removingNode(2);
    ASSERT_TRUE(joined);
    EXPECT_EQ(curveOf(*joined).segments, (std::vector<CaptureBezierSegment>{four[0], four[1].joined(four[2]), four[3]}));
    EXPECT_TRUE(curveOf(*joined).closed);
    const std::optional<CaptureMark> wrapped = curveMark(four, true).removingNode(0);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(curveOf(*wrapped).segments, (std::vector<CaptureBezierSegment>{four[1], four[2], four[3].joined(four[0])}));
    EXPECT_EQ(wrapped->start, four[1].start);

    // An open curve drops its first or last segment at its ends and joins two inside.
    const CaptureMark open = curveMark(openThree, false);
    const std::optional<CaptureMark> noFirst = open.removingNode(0);
    const std::optional<CaptureMark> noLast = open.removingNode(3);
    const std::optional<CaptureMark> inner = open.removingNode(1);
    ASSERT_TRUE(noFirst && noLast && inner);
    EXPECT_EQ(curveOf(*noFirst).segments, (std::vector<CaptureBezierSegment>{openThree[1], openThree[2]}));
    EXPECT_EQ(noFirst->start, (Point{100, 0}));
    EXPECT_EQ(curveOf(*noLast).segments, (std::vector<CaptureBezierSegment>{openThree[0], openThree[1]}));
    EXPECT_EQ(noLast->end, (Point{200, 50}));
    EXPECT_EQ(curveOf(*inner).segments, (std::vector<CaptureBezierSegment>{openThree[0].joined(openThree[1]), openThree[2]}));
    EXPECT_FALSE(curveOf(*inner).closed);
}

TEST(CaptureMarkEditingTest, InsertingOnRectanglesCoversAndEllipsesChangesTheirKind)
{
    CaptureMark rectangle = boxMark(Kind::rectangle, {10, 10}, {110, 60});
    rectangle.stroke = {AnnotationColor::blue, AnnotationStroke::Width::thick};
    rectangle.text = QStringLiteral("x");
    rectangle.number = 4;
    rectangle.fillColor = AnnotationColor::green;
    rectangle.hasFixedTextWidth = true;
    rectangle.textFormat.bold = true;
    rectangle.customLineStyle = AnnotationLineStyle{AnnotationLineStyle::Ends::both, AnnotationLineStyle::Head::open};

    const std::optional<CaptureMark::SegmentHit> hit = rectangle.nearestEditableSegment({60, 12}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (CaptureMark::SegmentHit{0, {60, 10}, 2, 0.5}));
    const std::optional<CaptureMark> polygon = rectangle.insertingNode(*hit);
    ASSERT_TRUE(polygon);
    CaptureMark expected;
    expected.kind = Kind::polygon;
    expected.stroke = rectangle.stroke;
    expected = expected.replacingPolygon(*CapturePolygon::make({{10, 10}, {60, 10}, {110, 10}, {110, 60}, {10, 60}}));
    EXPECT_EQ(*polygon, expected);
    EXPECT_EQ(polygon->start, (Point{10, 10}));
    EXPECT_EQ(polygon->end, (Point{110, 60}));

    CaptureMark cover = boxMark(Kind::cover, {10, 10}, {110, 60});
    cover.fillColor = AnnotationColor::white;
    const std::optional<CaptureMark> shaped = cover.insertingNode({1, {110, 30}, 0, 0.4});
    ASSERT_TRUE(shaped);
    EXPECT_EQ(shaped->kind, Kind::cover);
    EXPECT_EQ(shaped->fillColor, AnnotationColor::white);
    ASSERT_TRUE(shaped->polygon);
    EXPECT_EQ(shaped->polygon->vertices().size(), 5U);

    // Refused: on a node, off the segment list, and on kinds without an outline.
    EXPECT_FALSE(rectangle.insertingNode({0, {110, 10}, 0, 0.5}));
    EXPECT_FALSE(rectangle.insertingNode({4, {60, 10}, 0, 0.5}));
    EXPECT_FALSE(rectangle.insertingNode({-1, {60, 10}, 0, 0.5}));
    EXPECT_FALSE(boxMark(Kind::pen, {0, 0}, {10, 10}).insertingNode({0, {5, 5}, 0, 0.5}));
    EXPECT_FALSE(boxMark(Kind::rectangle, {10, 10}, {110, 10}).insertingNode({0, {60, 10}, 0, 0.5}));

    // An ellipse's arcs: at an arc's end it only becomes a closed curved line of four arcs; inside
    // an arc it gains a node.
    CaptureMark ellipse = boxMark(Kind::ellipse, {100, 100}, {300, 200});
    ellipse.stroke = {AnnotationColor::orange, AnnotationStroke::Width::heavy};
    ellipse.fillColor = AnnotationColor::green;
    const std::optional<CaptureMark::SegmentHit> atJoint = ellipse.nearestEditableSegment({304, 150}, 10);
    ASSERT_TRUE(atJoint);
    EXPECT_TRUE(atJoint->fraction == 0 || atJoint->fraction == 1);
    EXPECT_EQ(atJoint->point, (Point{300, 150}));
    for (double fraction : {0.0, 1.0, 0.5}) {
        SCOPED_TRACE(fraction);
        const std::optional<CaptureMark::SegmentHit> onArc = ellipse.nearestEditableSegment(
            fraction == 0.5 ? Point{200 + 100 * std::cos(0.7), 150 + 50 * std::sin(0.7)} : Point{304, 150}, 10);
        ASSERT_TRUE(onArc);
        CaptureMark::SegmentHit hitAt = *onArc;
        if (fraction != 0.5) hitAt.fraction = fraction;
        const std::optional<CaptureMark> line = ellipse.insertingNode(hitAt);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->kind, Kind::line);
        EXPECT_EQ(line->stroke, ellipse.stroke);
        EXPECT_EQ(line->fillColor, AnnotationColor::black);
        ASSERT_TRUE(line->lineShape && line->lineShape->asCurve());
        EXPECT_TRUE(curveOf(*line).closed);
        EXPECT_EQ(curveOf(*line).segments.size(), fraction == 0.5 ? 5U : 4U);
        EXPECT_EQ(line->lineNodes().size(), fraction == 0.5 ? 5U : 4U);
        EXPECT_EQ(line->start, curveOf(*line).segments.front().start);
        EXPECT_EQ(curveOf(*line).segments.back().end, curveOf(*line).segments.front().start);
    }
    EXPECT_FALSE(boxMark(Kind::ellipse, {100, 100}, {100, 200}).nearestEditableSegment({100, 150}, 10));
}

TEST(CaptureMarkEditingTest, TheNearestSegmentIsNeverANodeExceptOnAnEllipse)
{
    const CaptureMark square = polylineMark({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    const CaptureMark corner = polylineMark({{0, 0}, {50, 0}, {50, 50}}, false);
    const CaptureMark open = curveMark(chain({{0, 0}, {100, 0}, {200, 0}}), false);
    struct Row {
        std::string name;
        CaptureMark mark;
        Point at;
        double within;
        std::optional<int> index;  // -1: either segment beside a node
    };
    const Row rows[] = {
        {"on a straight line's end", lineMark({0, 0}, {100, 0}), {0, 0}, 10, std::nullopt},
        {"beyond a straight line's end", lineMark({0, 0}, {100, 0}), {-3, 1}, 10, std::nullopt},
        {"outside a polyline's corner", corner, {53, -3}, 10, std::nullopt},
        {"inside a polyline's segment", corner, {52, 20}, 10, 1},
        {"too far", corner, {70, 20}, 10, std::nullopt},
        {"a tie goes to the later segment", square, {50, 50}, 60, 3},
        {"the closing segment of a closed polyline", square, {-2, 40}, 10, 3},
        {"an open polyline has no closing segment", corner, {20, 30}, 22, std::nullopt},
        {"on a curve's inner node", open, {100, 0}, 10, -1},
        {"on a curve's start", open, {0, 0}, 10, 0},
        {"a pen stroke", boxMark(Kind::pen, {0, 0}, {100, 0}), {50, 0}, 10, std::nullopt},
        {"a polygon mark without polygon", boxMark(Kind::polygon, {0, 0}, {100, 100}), {50, 0}, 10, std::nullopt},
        {"an empty rectangle", boxMark(Kind::rectangle, {0, 0}, {100, 0}), {50, 0}, 10, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<CaptureMark::SegmentHit> hit = row.mark.nearestEditableSegment(row.at, row.within);
        ASSERT_EQ(hit.has_value(), row.index.has_value());
        if (!hit) continue;
        if (*row.index >= 0) {
            EXPECT_EQ(hit->index, *row.index);
        }
        EXPECT_GT(hit->fraction, 0);
        EXPECT_LT(hit->fraction, 1);
        EXPECT_LE(hit->distance, row.within);
    }
}

// Random outlines of every editable kind: a node inserted where the outline was hit and removed
// again gives the outline back, and no edit leaves two consecutive equal nodes.
TEST(CaptureMarkEditingTest, InsertingAndRemovingANodeGivesTheOutlineBack)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> coordinate(100, 900);
    std::uniform_int_distribution<int> count(3, 6);
    const auto point = [&] { return Point{std::round(coordinate(random)), std::round(coordinate(random))}; };
    const auto distinctPoints = [&](int n) {
        std::vector<Point> points;
        while (int(points.size()) < n) {
            const Point p = point();
            if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(p);
        }
        return points;
    };

    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        CaptureMark mark;
        switch (round % 8) {
        case 0: mark = lineMark(point(), point()); break;
        case 1: mark = polylineMark(distinctPoints(count(random)), false); break;
        case 2: mark = polylineMark(distinctPoints(count(random)), true); break;
        case 3: mark = curveMark(chain(distinctPoints(count(random) - 1)), false); break;
        case 4: {
            std::vector<Point> loop = distinctPoints(count(random));
            loop.push_back(loop.front());
            mark = curveMark(chain(loop), true);
            break;
        }
        case 5: mark = boxMark(Kind::rectangle, point(), point()); break;
        case 6: mark = boxMark(Kind::ellipse, point(), point()); break;
        default: {
            const std::optional<CapturePolygon> outline = CapturePolygon::make(distinctPoints(count(random)));
            if (!outline) continue;
            mark.kind = round % 16 == 7 ? Kind::polygon : Kind::cover;
            mark = mark.replacingPolygon(*outline);
            break;
        }
        }
        SCOPED_TRACE(round);
        const CaptureMark original = mark;

        // A point near the outline: a point on it (a node, or the middle of a bounding box side)
        // nudged off.
        const std::vector<Point> handles = mark.kind == Kind::ellipse || mark.kind == Kind::rectangle ? outlineNodes(mark)
                                                                                                      : mark.lineHandles();
        const Point a = handles[std::size_t(random() % handles.size())];
        const Point b = handles[std::size_t(random() % handles.size())];
        const double t = std::uniform_real_distribution<double>(0.2, 0.8)(random);
        const Point near{a.x + t * (b.x - a.x) + 1.5, a.y + t * (b.y - a.y) - 1};
        const std::optional<CaptureMark::SegmentHit> hit = mark.nearestEditableSegment(near, 400);
        if (hit && hit->fraction > 0 && hit->fraction < 1) {
            const std::optional<CaptureMark> inserted = mark.insertingNode(*hit);
            ASSERT_TRUE(inserted);
            EXPECT_FALSE(hasConsecutiveEqualNodes(*inserted));
            const std::optional<CaptureMark> removed = inserted->removingNode(hit->index + 1);
            ASSERT_TRUE(removed);
            if (removed->lineShape && removed->lineShape->asCurve()) {
                // The ellipse's own arcs are what inserting at an arc's end gives.
                const CaptureMark reference = mark.kind == Kind::ellipse ? *mark.insertingNode({0, {}, 0, 0}) : mark;
                expectSameSegments(curveOf(*removed).segments, curveOf(reference).segments);
                EXPECT_EQ(curveOf(*removed).closed, curveOf(reference).closed);
            } else {
                EXPECT_EQ(outlineNodes(*removed), outlineNodes(mark));
            }
            ++checked;
        }

        // Drags, to a free point and onto each neighbour, and removals never leave equal neighbours.
        if (mark.kind == Kind::arrow || mark.kind == Kind::line) {
            const std::vector<Point> nodes = mark.lineNodes();
            for (int handle = 0; handle < int(mark.lineHandles().size()); ++handle) {
                for (const Point to : {point(), nodes[std::size_t(std::max(handle, 1) - 1) % nodes.size()],
                                       nodes[std::size_t(handle + 1) % nodes.size()]}) {
                    EXPECT_FALSE(hasConsecutiveEqualNodes(mark.reshapedLine(handle, to, editBounds, handle % 2 == 0)));
                }
            }
        }
        for (int node = 0; node < int(outlineNodes(mark).size()); ++node) {
            if (const std::optional<CaptureMark> removed = mark.removingNode(node)) {
                EXPECT_FALSE(hasConsecutiveEqualNodes(*removed));
            }
        }
        EXPECT_EQ(mark, original);
    }
    EXPECT_GT(checked, 300);
}

}  // namespace markediting
