#include "Capture/CaptureLineShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double degree = std::numbers::pi / 180;

void expectNearPoint(Point actual, Point expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

Point polar(Point origin, double degrees, double distance)
{
    return {origin.x + distance * std::cos(degrees * degree), origin.y + distance * std::sin(degrees * degree)};
}

// The point of `segment` at `t`, as the segment's own subdivision finds it.
Point bezierPointAt(const CaptureBezierSegment& segment, double t)
{
    if (t == 0) return segment.start;
    if (t == 1) return segment.end;
    return segment.split(t).first.end;
}

// A point 5 away from `p`.
Point offsetByFive(Point p) { return {p.x + 3, p.y + 4}; }

const CaptureBezierSegment wavySegment{{0, 0}, {30, 80}, {90, -40}, {120, 40}, 1};

}  // namespace

TEST(CaptureLineShapeTest, ADraggedPointSnapsTo15DegreeStepsAtItsOwnDistance)
{
    const Point anchor{100, 100};
    const Rect bounds(0, 0, 1000, 1000);
    struct Row {
        double degrees, distance, snapped;
    };
    const Row rows[] = {
        {8, 50, 15}, {7, 80, 0}, {-8, 50, -15}, {-7, 60, 0}, {97, 30, 90}, {172, 40, 165}, {-100, 70, -105}, {187, 45, 180},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.degrees);
        const Point pointer = polar(anchor, row.degrees, row.distance);
        expectNearPoint(CaptureLineShape::point(pointer, anchor, bounds, true), polar(anchor, row.snapped, row.distance));
        EXPECT_EQ(CaptureLineShape::point(pointer, anchor, bounds, false), pointer);
    }
    EXPECT_EQ(CaptureLineShape::point(anchor, anchor, bounds, true), anchor);
    EXPECT_EQ(CaptureLineShape::point({-5, 1200}, anchor, bounds, false), (Point{0, 1000}));
}

// The pointer (100, 19) lies 10.8° above the anchor; the 15° ray through the bounds' height of 20
// leaves them at x = 20 / tan 15°, well before the pointer's distance.
TEST(CaptureLineShapeTest, ASnappedRayStopsOnTheBoundary)
{
    const Rect bounds(0, 0, 100, 20);
    const Point placed = CaptureLineShape::point({100, 19}, {0, 0}, bounds, true);
    expectNearPoint(placed, {20 / std::tan(15 * degree), 20});

    // The pointer is clamped first: its direction from the anchor is what snaps.
    expectNearPoint(CaptureLineShape::point({50, 80}, {40, 10}, bounds, true), polar({40, 10}, 45, 10 * std::sqrt(2.0)));
}

TEST(CaptureLineShapeTest, ANewCurveBulgesToASideWhoseControlsFit)
{
    struct Row {
        const char* name;
        Rect bounds;
        Point from, to, firstControl, secondControl;
    };
    const Rect square(0, 0, 100, 100);
    const Rect strip(0, 0, 100, 30);
    const Row rows[] = {
        {"free on the left of the chord", Rect(-100, -100, 300, 300), {0, 0}, {90, 0}, {30, 22.5}, {60, 22.5}},
        {"near the bottom", square, {10, 10}, {70, 10}, {30, 25}, {50, 25}},
        {"near the top: the other side", square, {10, 90}, {70, 90}, {30, 75}, {50, 75}},
        {"up the left edge: the other side", square, {5, 50}, {5, 90}, {15, 50 + 40.0 / 3}, {15, 50 + 80.0 / 3}},
        {"up the right edge", square, {95, 10}, {95, 70}, {80, 30}, {80, 50}},
        {"only the first control fits the other side: clamped", strip, {10, 25}, {70, 5}, {35, 30}, {55, 80.0 / 3}},
        {"neither side fits: clamped", strip, {10, 5}, {70, 25}, {25, 80.0 / 3}, {45, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CaptureLineShape shape = CaptureLineShape::curve(row.from, row.to, row.bounds);
        const CaptureLineShape::Curve* curve = shape.asCurve();
        ASSERT_TRUE(curve);
        EXPECT_FALSE(curve->closed);
        ASSERT_EQ(curve->segments.size(), 1u);
        const CaptureBezierSegment& segment = curve->segments.front();
        EXPECT_EQ(segment.start, row.from);
        EXPECT_EQ(segment.end, row.to);
        expectNearPoint(segment.firstControl, row.firstControl);
        expectNearPoint(segment.secondControl, row.secondControl);
        EXPECT_EQ(segment.weight, 1);
    }
}

TEST(CaptureLineShapeTest, TranslationMovesEveryPointAndKeepsWeightsAndFlag)
{
    const CaptureLineShape closed = CaptureLineShape::curve(
        {{{0, 0}, {1, 2}, {3, 4}, {5, 6}, 0.25}, {{5, 6}, {7, 8}, {9, 10}, {0, 0}, 0.75}}, true);
    EXPECT_EQ(
        closed.translated(5, -3),
        CaptureLineShape::curve({{{5, -3}, {6, -1}, {8, 1}, {10, 3}, 0.25}, {{10, 3}, {12, 5}, {14, 7}, {5, -3}, 0.75}}, true));
    EXPECT_EQ(closed.translated(0, 0), closed);

    const CaptureLineShape polyline = CaptureLineShape::polyline({{1, 1}, {2, 5}}, false);
    EXPECT_EQ(polyline.translated(5, -3), CaptureLineShape::polyline({{6, -2}, {7, 2}}, false));
    EXPECT_NE(polyline, CaptureLineShape::polyline({{1, 1}, {2, 5}}, true));
    EXPECT_NE(CaptureLineShape::polyline({}, false), CaptureLineShape::curve({}, false));
}

TEST(CaptureLineShapeTest, JoiningTheHalvesOfASplitRestoresTheSegment)
{
    const CaptureBezierSegment segment{{0, 0}, {30, 80}, {90, -40}, {120, 40}, 2};
    const auto [first, second] = segment.split(0.3);
    EXPECT_DOUBLE_EQ(first.weight, 0.6);
    EXPECT_DOUBLE_EQ(second.weight, 1.4);
    EXPECT_EQ(first.start, segment.start);
    EXPECT_EQ(first.end, second.start);
    EXPECT_EQ(second.end, segment.end);

    const CaptureBezierSegment joined = first.joined(second);
    expectNearPoint(joined.start, segment.start);
    expectNearPoint(joined.firstControl, segment.firstControl);
    expectNearPoint(joined.secondControl, segment.secondControl);
    expectNearPoint(joined.end, segment.end);
    EXPECT_EQ(joined.weight, first.weight + second.weight);

    // Two segments that were never one cubic keep their outer controls.
    const CaptureBezierSegment a{{0, 0}, {10, 20}, {20, 20}, {30, 0}, 1};
    const CaptureBezierSegment b{{30, 0}, {40, 30}, {50, -30}, {60, 0}, 0.5};
    EXPECT_EQ(a.joined(b), (CaptureBezierSegment{{0, 0}, {10, 20}, {50, -30}, {60, 0}, 1.5}));

    // A following segment without weight leaves no candidate to check.
    const CaptureBezierSegment weightless{{30, 0}, {40, 30}, {50, -30}, {60, 0}, 0};
    EXPECT_EQ(a.joined(weightless), (CaptureBezierSegment{{0, 0}, {10, 20}, {50, -30}, {60, 0}, 1}));
}

TEST(CaptureLineShapeTest, TheNearestPointMatchesADenseSampling)
{
    const double within = 20;
    const double precision = within / 100;
    for (double t : {0.1, 0.35, 0.5, 0.8}) {
        SCOPED_TRACE(t);
        const Point target = offsetByFive(bezierPointAt(wavySegment, t));
        double sampled = within;
        for (int i = 1; i < 20000; ++i) {
            const Point q = bezierPointAt(wavySegment, i / 20000.0);
            sampled = std::min(sampled, std::hypot(q.x - target.x, q.y - target.y));
        }
        const std::optional<CaptureBezierSegment::Nearest> found = wavySegment.nearest(target, within, false);
        ASSERT_TRUE(found);
        EXPECT_NEAR(found->distance, sampled, precision);
        EXPECT_EQ(found->point, bezierPointAt(wavySegment, found->fraction));
        EXPECT_DOUBLE_EQ(found->distance, std::hypot(found->point.x - target.x, found->point.y - target.y));
    }
    EXPECT_FALSE(wavySegment.nearest({60, 200}, within, true));
}

TEST(CaptureLineShapeTest, TheNearestPointIsAnEndOnlyWhenAsked)
{
    // A straight segment with its controls on the thirds: beyond its end the end is nearest.
    const CaptureBezierSegment straight{{0, 0}, {10, 0}, {20, 0}, {30, 0}, 1};
    EXPECT_FALSE(straight.nearest({40, 0}, 20, false));
    EXPECT_EQ(straight.nearest({40, 0}, 20, true), (CaptureBezierSegment::Nearest{1, {30, 0}, 10}));
    EXPECT_EQ(straight.nearest({-3, 4}, 5, true), (CaptureBezierSegment::Nearest{0, {0, 0}, 5}));
    EXPECT_FALSE(straight.nearest({-3, 4}, 4.9, true));

    // Near the end of a curve the search answers a point short of it.
    const std::optional<CaptureBezierSegment::Nearest> nearEnd = wavySegment.nearest({125, 45}, 20, false);
    ASSERT_TRUE(nearEnd);
    EXPECT_GT(nearEnd->fraction, 0.9);
    EXPECT_LT(nearEnd->fraction, 1);
    EXPECT_NE(nearEnd->point, wavySegment.end);
}

// A segment a billion points tall is never flat within a hundredth of a point near its start:
// the search still stops twelve levels down.
TEST(CaptureLineShapeTest, TheNearestPointSearchStopsTwelveLevelsDown)
{
    const CaptureBezierSegment huge{{0, 0}, {0, 1e9}, {1e9, 1e9}, {1e9, 0}, 1};
    CaptureBezierSegment::NearestTrace trace;
    const std::optional<CaptureBezierSegment::Nearest> found = huge.nearest({0, 0.5}, 1, false, &trace);
    EXPECT_EQ(trace.deepestLevel, 12);
    ASSERT_TRUE(found);
    EXPECT_LT(found->distance, 1);

    const CaptureBezierSegment straight{{0, 0}, {10, 0}, {20, 0}, {30, 0}, 1};
    CaptureBezierSegment::NearestTrace flat;
    EXPECT_EQ(straight.nearest({12, 1}, 5, false, &flat), (CaptureBezierSegment::Nearest{0.4, {12, 0}, 1}));
    EXPECT_EQ(flat.deepestLevel, 0);
}

TEST(CaptureLineShapeTest, TheTangentGuideTakesTheFirstDifferingPointWithItsPower)
{
    struct Row {
        const char* name;
        CaptureBezierSegment segment;
        bool atStart;
        double totalWeight;
        Point guide;
    };
    const Row rows[] = {
        {"start, first control", {{0, 0}, {1, 0}, {2, 1}, {3, 0}, 0.5}, true, 1, {2, 0}},
        {"start, first control coincides", {{0, 0}, {0, 0}, {1, 0}, {3, 0}, 0.5}, true, 1, {4, 0}},
        {"start, both controls coincide", {{0, 0}, {0, 0}, {0, 0}, {1, 0}, 0.5}, true, 1, {8, 0}},
        {"end, second control", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 0.5}, false, 1, {1, 0}},
        {"end, second control coincides", {{0, 0}, {1, 0}, {3, 0}, {3, 0}, 0.5}, false, 1, {-5, 0}},
        {"all four coincide", {{2, 2}, {2, 2}, {2, 2}, {2, 2}, 0.5}, false, 1, {2, 2}},
        {"a whole segment", {{0, 0}, {1, 1}, {2, 1}, {3, 0}, 1}, true, 1, {1, 1}},
    };
    for (const Row& row : rows) EXPECT_EQ(row.segment.tangentGuide(row.atStart, row.totalWeight), row.guide) << row.name;
}
