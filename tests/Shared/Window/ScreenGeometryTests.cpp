#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QWidget>

#include <gtest/gtest.h>

using ScreenGeometry::Screen;
using SimScreen = Displays::Display;

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace ScreenGeometryTestsFixtures {

// Display layouts as the window system reports them: bottom-left coordinates, primary first.
SimScreen primary() { return SimDisplays::make(1, {0, 0, 1440, 900}, true); }

struct Layout {
    const char* name;
    std::vector<SimScreen> displays;
    std::vector<Screen> expected;  // accessibility coordinates, in the order screens() gives
};

std::vector<Layout> layouts()
{
    return {
        {"one display", {primary()}, {{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}}}},
        {"a display to the left",
         {primary(), SimDisplays::make(2, {-1920, 0, 1920, 1080})},
         {{2, {-1920, -180, 1920, 1080}, {-1920, -180, 1920, 1080}}, {1, {0, 0, 1440, 900}, {0, 25, 1440, 875}}}},
        {"a display above, stacked in one column",
         {primary(), SimDisplays::make(2, {0, 900, 1440, 900})},
         {{2, {0, -900, 1440, 900}, {0, -900, 1440, 900}}, {1, {0, 0, 1440, 900}, {0, 25, 1440, 875}}}},
        {"three displays, left, primary, right and lower",
         {SimDisplays::make(1, {0, 0, 1440, 900}, true), SimDisplays::make(3, {1440, -300, 1920, 1200}),
          SimDisplays::make(2, {-1280, 0, 1280, 1024})},
         {{2, {-1280, -124, 1280, 1024}, {-1280, -124, 1280, 1024}},
          {1, {0, 0, 1440, 900}, {0, 25, 1440, 875}},
          {3, {1440, 0, 1920, 1200}, {1440, 0, 1920, 1200}}}},
    };
}

class ScreenGeometryTest : public ::testing::Test {
protected:
    void arrange(std::vector<SimScreen> displays) { sim->simDisplays().setDisplays(std::move(displays)); }
    SimHost::Scope sim;
};

}  // namespace ScreenGeometryTestsFixtures

using namespace ScreenGeometryTestsFixtures;

TEST_F(ScreenGeometryTest, ListsDisplaysLeftToRightThenTopToBottomInAccessibilityCoordinates)
{
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        arrange(layout.displays);
        EXPECT_EQ(ScreenGeometry::screens(), layout.expected);
    }
}

TEST_F(ScreenGeometryTest, DisplaysWithEqualKeysKeepTheSystemsOrderAndAMissingNumberIsZero)
{
    SimScreen mirror = SimDisplays::make(7, {0, 0, 1440, 900});
    mirror.number.reset();
    arrange({primary(), mirror});
    const auto screens = ScreenGeometry::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].id, 1u);
    EXPECT_EQ(screens[1].id, 0u);
}

TEST_F(ScreenGeometryTest, FlipsBetweenTheTwoSpacesInBothDirections)
{
    const Rect window(100, 50, 400, 300);
    EXPECT_EQ(ScreenGeometry::appKitRect(window), Rect(100, 550, 400, 300));
    EXPECT_EQ(ScreenGeometry::appKitRect(Rect(100, 550, 400, 300)), window);

    // With displays around the primary one only the primary's height counts, negative origins too.
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        arrange(layout.displays);
        for (const SimScreen& d : layout.displays) {
            const Rect flipped = ScreenGeometry::appKitRect(d.frame);
            EXPECT_EQ(ScreenGeometry::appKitRect(flipped), d.frame);
        }
        EXPECT_EQ(ScreenGeometry::appKitRect(Rect(-1000, -200, 300, 100)), Rect(-1000, 1000, 300, 100));
    }
    // A rectangle given with a negative size is read standardised.
    EXPECT_EQ(ScreenGeometry::appKitRect(Rect(500, 350, -400, -300)), Rect(100, 550, 400, 300));
}

TEST_F(ScreenGeometryTest, IndexPrefersTheLargestOverlapThenTheCentre)
{
    const std::vector<Screen> screens{{2, {-1920, -180, 1920, 1080}, {}}, {1, {0, 0, 1440, 900}, {}}};
    struct Case {
        const char* name;
        Rect rect;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"inside the primary", {100, 100, 400, 300}, 1},
        {"mostly on the left display", {-300, 100, 400, 300}, 0},
        {"mostly on the primary", {-100, 100, 400, 300}, 1},
        {"equal parts go to the earlier display", {-200, 100, 400, 300}, 0},
        {"zero width, by its centre", {50, 100, 0, 300}, 1},
        {"zero width at the shared edge: the minimum edge is inside", {0, 100, 0, 300}, 1},
        {"zero height above the primary", {-500, -100, 200, 0}, 0},
        {"off every display", {3000, 3000, 100, 100}, std::nullopt},
        {"touching the primary's right edge from outside", {1440, 100, 100, 100}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenGeometry::index(c.rect, screens), c.expected);
    }
}

TEST_F(ScreenGeometryTest, WithNoDisplayThereIsNothingToFind)
{
    arrange({});
    EXPECT_TRUE(ScreenGeometry::screens().empty());
    EXPECT_EQ(ScreenGeometry::index(Rect(0, 0, 10, 10), ScreenGeometry::screens()), std::nullopt);
    EXPECT_EQ(ScreenGeometry::appKitRect(Rect(100, 50, 400, 300)), Rect(100, -350, 400, 300));
    EXPECT_EQ(WindowPlacement::pointerScreen({10, 10}), std::nullopt);

    QWidget window;
    window.setGeometry(3000, 3000, 200, 100);
    WindowPlacement::place(&window, WindowPlacement::pointerScreen({10, 10}), true);
    EXPECT_EQ(window.geometry(), QRect(3000, 3000, 200, 100));
}

TEST_F(ScreenGeometryTest, FindsTheDisplayUnderAPointIncludingTheFarEdges)
{
    const SimScreen right = SimDisplays::make(2, {1440, 0, 1920, 1080});
    arrange({primary(), right});
    EXPECT_EQ(WindowPlacement::screen({100, 100}), primary());
    // The shared edge belongs to the display that starts there.
    EXPECT_EQ(WindowPlacement::screen({1440, 100}), right);
    // The far right edge of the desktop and the primary's top edge are only found by the second pass.
    EXPECT_EQ(WindowPlacement::screen({3360, 100}), right);
    EXPECT_EQ(WindowPlacement::screen({100, 900}), primary());
    EXPECT_EQ(WindowPlacement::screen({-1, 100}), std::nullopt);
}

TEST_F(ScreenGeometryTest, PointerScreenFallsBackToTheMainDisplayThenTheFirst)
{
    const SimScreen right = SimDisplays::make(2, {1440, 0, 1920, 1080});
    arrange({primary(), right});
    sim->simDisplays().setMainDisplay(1);
    EXPECT_EQ(WindowPlacement::pointerScreen({100, 100}), primary());
    EXPECT_EQ(WindowPlacement::pointerScreen({-500, -500}), right);
    sim->simDisplays().setMainDisplay(std::nullopt);
    EXPECT_EQ(WindowPlacement::pointerScreen({-500, -500}), primary());
}

TEST(WindowPlacement, FitsAFrameIntoTheVisibleFrame)
{
    const Rect visible(0, 0, 1440, 875);
    struct Case {
        const char* name;
        Rect frame;
        bool centered;
        Rect expected;
    };
    const Case cases[] = {
        {"already inside keeps its place", {100, 100, 400, 300}, false, {100, 100, 400, 300}},
        {"sticking out at the right is pushed in", {1300, 100, 400, 300}, false, {1040, 100, 400, 300}},
        {"below the bottom is pushed up", {100, -50, 400, 300}, false, {100, 0, 400, 300}},
        {"above the top is pushed down", {100, 700, 400, 300}, false, {100, 575, 400, 300}},
        {"larger than the visible frame shrinks to it at its corner", {-100, -100, 2000, 1000}, false, {0, 0, 1440, 875}},
        {"centred", {0, 0, 400, 300}, true, {520, 287.5, 400, 300}},
        {"larger and centred", {0, 0, 2000, 300}, true, {0, 287.5, 1440, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::fittedFrame(c.frame, visible, c.centered), c.expected);
    }
}

TEST_F(ScreenGeometryTest, PlacesAnOwnWindowOnTheDisplay)
{
    QWidget window;
    // Qt's coordinates run downwards from the primary display's top-left corner.
    window.setGeometry(1200, 100, 400, 300);
    WindowPlacement::place(&window, primary(), false);
    EXPECT_EQ(window.geometry(), QRect(1040, 100, 400, 300));

    // A window whose centre is off the display is centred in its visible frame.
    window.setGeometry(-900, 100, 400, 300);
    WindowPlacement::place(&window, primary(), false);
    EXPECT_EQ(window.geometry(), QRect(520, 313, 400, 300));

    window.setGeometry(100, 100, 400, 300);
    WindowPlacement::place(&window, primary(), true);
    EXPECT_EQ(window.geometry(), QRect(520, 313, 400, 300));
}
