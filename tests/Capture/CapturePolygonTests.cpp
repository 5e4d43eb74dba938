#include "Capture/CapturePolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

CapturePolygon polygonOf(std::vector<Point> vertices)
{
    std::optional<CapturePolygon> polygon = CapturePolygon::make(std::move(vertices));
    if (!polygon) ADD_FAILURE() << "not a valid polygon";
    return polygon ? *polygon : *CapturePolygon::make({{0, 0}, {1, 0}, {0, 1}});
}

const Rect wideBounds(-1000, -1000, 2000, 2000);

}  // namespace

TEST(CapturePolygonTest, ValidOnlyWithAVertexClearlyOffTheLine)
{
    struct Row {
        const char* name;
        std::vector<Point> vertices;
        bool valid;
    };
    const Row rows[] = {
        {"cross product 0.4", {{0, 0}, {10, 0}, {20, 0.04}}, false},
        {"cross product 1", {{0, 0}, {10, 0}, {20, 0.1}}, true},
        {"cross product exactly 0.5", {{0, 0}, {10, 0}, {20, 0.05}}, true},
        {"leading repeats of the first vertex", {{0, 0}, {0, 0}, {10, 0}, {0, 10}}, true},
        {"repeats elsewhere are kept", {{0, 0}, {10, 0}, {10, 0}, {0, 10}}, true},
        {"two vertices", {{0, 0}, {10, 0}}, false},
        {"none", {}, false},
        {"all equal", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, false},
        {"all on one slanted line", {{0, 0}, {1, 1}, {5, 5}, {-2, -2}}, false},
    };
    for (const Row& row : rows) {
        const std::optional<CapturePolygon> polygon = CapturePolygon::make(row.vertices);
        EXPECT_EQ(polygon.has_value(), row.valid) << row.name;
        if (polygon) {
            EXPECT_EQ(polygon->vertices(), row.vertices) << row.name;
        }
    }
}

TEST(CapturePolygonTest, ThePathIsOneClosedFigureThroughTheVerticesAndNotCompared)
{
    const CapturePolygon square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(square.path().boundingRect(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(square.path().contains(QPointF(5, 5)));
    EXPECT_FALSE(square.path().contains(QPointF(15, 5)));
    EXPECT_EQ(square, polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_NE(square, polygonOf({{10, 0}, {10, 10}, {0, 10}, {0, 0}}));

    // A bow tie: the even-odd rule leaves the crossing's opposite lobes inside.
    const CapturePolygon bowTie = polygonOf({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    EXPECT_TRUE(bowTie.path().contains(QPointF(2, 5)));
    EXPECT_FALSE(bowTie.path().contains(QPointF(5, 2)));

    const CapturePolygon moved = square.offsetBy(5, -3);
    EXPECT_EQ(moved.vertices(), (std::vector<Point>{{5, -3}, {15, -3}, {15, 7}, {5, 7}}));
    EXPECT_EQ(moved.path().boundingRect(), QRectF(5, -3, 10, 10));
    EXPECT_EQ(square.vertices().front(), (Point{0, 0}));
}

TEST(CapturePolygonTest, TheNearestEdgeIsNeverAtAVertexAndTiesGoToTheLaterEdge)
{
    const CapturePolygon square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Row {
        const char* name;
        Point p;
        double within;
        std::optional<CapturePolygon::EdgeHit> hit;
    };
    const Row rows[] = {
        {"below the bottom edge", {5, -2}, 2, CapturePolygon::EdgeHit{0, {5, 0}, 2, 0.5}},
        {"just out of reach", {5, -2}, 1.9, std::nullopt},
        {"the closing edge", {-1, 2.5}, 3, CapturePolygon::EdgeHit{3, {0, 2.5}, 1, 0.75}},
        {"the centre: four ties", {5, 5}, 10, CapturePolygon::EdgeHit{3, {0, 5}, 5, 0.5}},
        {"exactly at a vertex", {0, 0}, 100, std::nullopt},
        {"beyond a corner", {12, -1}, 100, std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(square.nearestEdge(row.p, row.within), row.hit) << row.name;

    // An edge of zero length is skipped; the next one runs from the repeat.
    const CapturePolygon repeated = polygonOf({{0, 0}, {0, 0}, {10, 0}, {0, 10}});
    EXPECT_EQ(repeated.nearestEdge({4, -1}, 5), (CapturePolygon::EdgeHit{1, {4, 0}, 1, 0.4}));
}

TEST(CapturePolygonTest, InsertingAVertexLandsOnItsEdgeOrIsRefused)
{
    const CapturePolygon triangle = polygonOf({{0, 0}, {10, 0}, {0, 10}});
    struct Row {
        const char* name;
        Point vertex;
        int after;
        std::optional<std::vector<Point>> vertices;
    };
    const Row rows[] = {
        {"on the first edge", {5, 0}, 0, std::vector<Point>{{0, 0}, {5, 0}, {10, 0}, {0, 10}}},
        {"after the last vertex: appended", {0, 5}, 2, std::vector<Point>{{0, 0}, {10, 0}, {0, 10}, {0, 5}}},
        {"an existing vertex", {10, 0}, 0, std::nullopt},
        {"an edge past the last vertex", {5, 5}, 3, std::nullopt},
        {"a negative edge", {5, 5}, -1, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<CapturePolygon> inserted = triangle.insertingVertex(row.vertex, row.after);
        EXPECT_EQ(inserted ? std::optional(inserted->vertices()) : std::nullopt, row.vertices) << row.name;
    }
}

TEST(CapturePolygonTest, MovingAVertexIsClampedAndRefusedWhereItWouldSpoilThePolygon)
{
    const CapturePolygon triangle = polygonOf({{0, 0}, {10, 0}, {0, 10}});
    const Rect bounds(0, 0, 100, 100);
    struct Row {
        const char* name;
        int index;
        Point to;
        std::optional<std::vector<Point>> vertices;
    };
    const Row rows[] = {
        {"a free move", 2, {3, 20}, std::vector<Point>{{0, 0}, {10, 0}, {3, 20}}},
        {"clamped into the bounds", 2, {-5, 200}, std::vector<Point>{{0, 0}, {10, 0}, {0, 100}}},
        {"onto its neighbour", 2, {10, 0}, std::nullopt},
        {"onto its own place", 1, {10, 0}, std::vector<Point>{{0, 0}, {10, 0}, {0, 10}}},
        {"the rest collinear", 2, {20, 0}, std::nullopt},
        {"index past the end", 3, {5, 5}, std::nullopt},
        {"negative index", -1, {5, 5}, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<CapturePolygon> moved = triangle.movingVertex(row.index, row.to, bounds, false, std::nullopt);
        EXPECT_EQ(moved ? std::optional(moved->vertices()) : std::nullopt, row.vertices) << row.name;
    }
}

// Vertex 0 snaps from vertex 1, every other vertex from the one before it.
TEST(CapturePolygonTest, AMovedVertexSnapsFromItsAnchor)
{
    const CapturePolygon square = polygonOf({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const double radians = std::numbers::pi / 180;
    const Point pointer{100 + 50 * std::cos(172 * radians), 50 * std::sin(172 * radians)};
    const std::optional<CapturePolygon> moved = square.movingVertex(0, pointer, wideBounds, true, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->vertices()[0].x, 100 + 50 * std::cos(165 * radians), 1e-9);
    EXPECT_NEAR(moved->vertices()[0].y, 50 * std::sin(165 * radians), 1e-9);

    // Vertex 2 from vertex 1: 7° above the right becomes horizontal.
    const Point right{100 + 40 * std::cos(7 * radians), 40 * std::sin(7 * radians)};
    const std::optional<CapturePolygon> flat = square.movingVertex(2, right, wideBounds, true, std::nullopt);
    ASSERT_TRUE(flat);
    EXPECT_NEAR(flat->vertices()[2].x, 140, 1e-9);
    EXPECT_NEAR(flat->vertices()[2].y, 0, 1e-9);
}

TEST(CapturePolygonTest, AClippingPolygonKeepsTheVertexInsideBeforeAndAfterSnapping)
{
    const CapturePolygon clip = polygonOf({{0, 0}, {100, 0}, {0, 100}});
    const CapturePolygon small = polygonOf({{10, 10}, {20, 10}, {10, 20}});
    const Rect bounds(0, 0, 100, 100);

    EXPECT_FALSE(small.movingVertex(1, {80, 80}, bounds, false, clip));
    const std::optional<CapturePolygon> inside = small.movingVertex(1, {40, 10}, bounds, false, clip);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->vertices()[1], (Point{40, 10}));
    EXPECT_EQ(clip.vertices(), (std::vector<Point>{{0, 0}, {100, 0}, {0, 100}}));

    // 40° from vertex 0 just inside the clip's long edge; the 45° step would cross it.
    const double radians = std::numbers::pi / 180;
    const Point nearEdge{10 + 56.71 * std::cos(40 * radians), 10 + 56.71 * std::sin(40 * radians)};
    ASSERT_LT(nearEdge.x + nearEdge.y, 100);
    EXPECT_TRUE(small.movingVertex(1, nearEdge, bounds, false, clip));
    EXPECT_FALSE(small.movingVertex(1, nearEdge, bounds, true, clip));

    // 5° from vertex 0 just outside that edge; the 0° step would bring it back inside.
    const Point beyondEdge{10 + 74.3 * std::cos(5 * radians), 10 + 74.3 * std::sin(5 * radians)};
    ASSERT_GT(beyondEdge.x + beyondEdge.y, 100);
    EXPECT_TRUE(small.movingVertex(1, beyondEdge, bounds, true, std::nullopt));
    EXPECT_FALSE(small.movingVertex(1, beyondEdge, bounds, true, clip));
}
