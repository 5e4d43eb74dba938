#include "FileSearchControllerFixture.h"
#include "Platform/Sim/MemoryUserDefaults.h"

#include <cmath>
#include <limits>

// MARK: Frames hanging from a point, and the resize drag

TEST(FileSearchWindowPositionTest, FramesHangFromThePointAndStayInsideTheArea)
{
    const Rect area(0, 0, 1440, 875);
    struct Case {
        Point point;
        Size size;
        Rect expected;
    };
    const Case cases[] = {
        {{720, 682.5}, {640, 124}, {400, 558.5, 640, 124}},
        {{720, 150}, {640, 226}, {400, 0, 640, 226}},  // pushed up off the bottom
        {{20, 700}, {640, 124}, {0, 576, 640, 124}},  // pushed right off the left edge
        {{1430, 900}, {640, 124}, {800, 751, 640, 124}},  // pushed left and down
        {{720, 500}, {2000, 1000}, {0, 0, 1440, 875}},  // never larger than the area
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSearchWindowPosition{c.point}.frame(c.size, area), c.expected) << c.point.x << "," << c.point.y;
}

TEST(FileSearchWindowPositionTest, AResizeKeepsTheTopLeftCornerWithinItsLimits)
{
    const Rect area(0, 0, 1440, 875);
    const Rect start(280, 137.5, 920, 600);
    struct Case {
        Size distance;
        Rect expected;
    };
    const Case cases[] = {
        {{100, -50}, {280, 87.5, 1020, 650}},  // right and down: larger
        {{-900, 500}, {280, 427.5, 420, 310}},  // the minimum 420 × 310
        {{900, -900}, {280, 0, 1160, 737.5}},  // the room to the right and bottom edges
    };
    for (const Case& c : cases) EXPECT_EQ(FileSearchExpandedGeometry::resizedFrame(start, c.distance, area), c.expected);
    // Less room than the minimum: the room.
    EXPECT_EQ(FileSearchExpandedGeometry::resizedFrame(Rect(1200, 100, 200, 100), {-100, 0}, area), Rect(1200, 0, 240, 200));
}

TEST(FileSearchWindowPositionTest, RememberedValuesOfAnotherShapeOrSizeAreIgnored)
{
    EXPECT_EQ(FileSearchWindowPosition::decoded("{\"point\":[720,682.5]}"), (FileSearchWindowPosition{{720, 682.5}}));
    const auto geometry = FileSearchExpandedGeometry::decoded("{\"position\":{\"point\":[720,737.5]},\"size\":[920,600]}");
    ASSERT_TRUE(geometry);
    EXPECT_EQ(*geometry, (FileSearchExpandedGeometry{{{720, 737.5}}, {920, 600}}));
    EXPECT_TRUE(geometry->hasUsableSize());
    EXPECT_EQ(FileSearchExpandedGeometry::decoded(geometry->encoded()), geometry);

    for (const char* bad : {"", "not json", "[720,682.5]", "{\"point\":[720]}", "{\"point\":[\"720\",1]}", "{\"spot\":[1,2]}"})
        EXPECT_FALSE(FileSearchWindowPosition::decoded(bad)) << bad;
    for (const char* bad :
         {"{\"position\":{\"point\":[1,2]}}", "{\"size\":[920,600]}", "{\"position\":[1,2],\"size\":[920,600]}"})
        EXPECT_FALSE(FileSearchExpandedGeometry::decoded(bad)) << bad;
    const double inf = std::numeric_limits<double>::infinity();
    for (const Size size : {Size{0, 600}, Size{920, -1}, Size{inf, 600}, Size{std::nan(""), 600}, Size{920, 100'001}})
        EXPECT_FALSE((FileSearchExpandedGeometry{{{1, 2}}, size}).hasUsableSize()) << size.width << "×" << size.height;
}

// MARK: The controller's frames on the screens

TEST_F(FileSearchControllerTest, TheDefaultAnchorAndTheStripOnlyFrame)
{
    make();
    model().prepareForShow(false, std::nullopt);
    const FileSearchWindowPosition anchor = controller->compactPosition(left);
    EXPECT_EQ(anchor, (FileSearchWindowPosition{{720, 682.5}}));
    EXPECT_EQ(controller->searchFrame(anchor, left), Rect(400, 558.5, 640, 124));
    // Without any screen the fallback area stands in.
    EXPECT_EQ(controller->compactPosition(std::nullopt), (FileSearchWindowPosition{{720, 702}}));
}

TEST_F(FileSearchControllerTest, EightRowsNearTheBottomAreCutAndPushedUp)
{
    make(true);
    index->answersAtOnce = [](const FakeFileIndex::Search&) { return page(8); };
    showOnLeft();
    model().setQuery(QStringLiteral("file"));
    deliver();
    ASSERT_EQ(model().rows().size(), 8u);
    EXPECT_EQ(model().preferredCompactHeights(), (CompactSearchHeights{44, 424}));

    const FileSearchWindowPosition low{{720, 150}};
    controller->updateCompactPresentation(low, left);
    EXPECT_EQ(model().compactPresentation.value()->visible, (CompactSearchHeights{44, 102}));
    EXPECT_EQ(controller->preferredHeight(), 226);
    EXPECT_EQ(controller->searchFrame(low, left), Rect(400, 0, 640, 226));
}

TEST_F(FileSearchControllerTest, ARememberedAnchorCountsOnlyOnItsOwnScreen)
{
    make();
    sim->defaults().setData(FileSearchController::windowPositionKey, FileSearchWindowPosition{{700, 500}}.encoded());
    EXPECT_EQ(controller->compactPosition(left), (FileSearchWindowPosition{{700, 500}}));
    // On the right screen the left one's anchor is not used, and stays stored.
    EXPECT_EQ(controller->compactPosition(right), (FileSearchWindowPosition{{2400, 1055 - 0.22 * 1055}}));
    EXPECT_TRUE(sim->defaults().data(FileSearchController::windowPositionKey));
    // An anchor on a screen no longer attached.
    sim->defaults().setData(FileSearchController::windowPositionKey, FileSearchWindowPosition{{5000, 500}}.encoded());
    EXPECT_EQ(controller->compactPosition(left), (FileSearchWindowPosition{{720, 682.5}}));
    // Not read at all in a self-test.
    make(true);
    sim->defaults().setData(FileSearchController::windowPositionKey, FileSearchWindowPosition{{700, 500}}.encoded());
    EXPECT_EQ(controller->compactPosition(left), (FileSearchWindowPosition{{720, 682.5}}));
}

TEST_F(FileSearchControllerTest, TheExpandedPanelIsCentredWithNothingRemembered)
{
    make();
    model().prepareForShow(false, std::nullopt);
    model().toggleExpanded();
    EXPECT_EQ(controller->preferredHeight(), 600);
    EXPECT_EQ(controller->searchFrame(controller->compactPosition(left), left), Rect(260, 137.5, 920, 600));
}

TEST_F(FileSearchControllerTest, AnInvalidRememberedExpandedGeometryLeavesTheOneInMemory)
{
    make();
    sim->defaults().setData(FileSearchController::expandedGeometryKey,
                            FileSearchExpandedGeometry{{{700, 800}}, {1000, 700}}.encoded());
    showOnLeft();
    EXPECT_EQ(controller->expandedGeometry(), (FileSearchExpandedGeometry{{{700, 800}}, {1000, 700}}));
    controller->hide();
    sim->defaults().setData(FileSearchController::expandedGeometryKey,
                            FileSearchExpandedGeometry{{{700, 800}}, {1e9, 700}}.encoded());
    showOnLeft();
    EXPECT_EQ(controller->expandedGeometry(), (FileSearchExpandedGeometry{{{700, 800}}, {1000, 700}}));
}
