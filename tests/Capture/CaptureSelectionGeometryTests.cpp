#include "Capture/CaptureHitChain.h"
#include "Capture/CaptureSelectionGeometry.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace G = CaptureSelectionGeometry;
using H = CaptureSelectionHandle;

TEST(CaptureSelectionGeometryTest, HandleHitTest)
{
    struct Case {
        Point p;
        Rect r;
        std::optional<H> expected;
    };
    const Rect big(100, 100, 200, 100);
    const Rect narrow(100, 100, 8, 100);
    for (const Case& c : {
             Case{{100, 100}, Rect(100, 100, 0, 50), std::nullopt},
             Case{{94, 94}, big, H::bottomLeft},
             Case{{93.99, 94}, big, std::nullopt},
             Case{{306, 206}, big, H::topRight},
             Case{{200, 150}, big, std::nullopt},
             Case{{200, 197}, big, H::top},
             Case{{103, 150}, narrow, H::left},
             Case{{104, 150}, narrow, H::left},
             Case{{105, 150}, narrow, H::right},
         })
        EXPECT_EQ(G::handle(c.p, c.r, 6), c.expected) << c.p.x << "," << c.p.y;
}

TEST(CaptureSelectionGeometryTest, SnapRectAndSquare)
{
    EXPECT_EQ(G::snap(100, {97, 103}, 4), 103);
    EXPECT_EQ(G::snap(100, {97, 102}, 4), 102);
    EXPECT_EQ(G::snap(100, {90}, 4), 100);
    EXPECT_EQ(G::snap(100, {}, 4), 100);
    const Rect b(0, 0, 1000, 1000);
    EXPECT_EQ(G::rect({100, 100}, {50, 40}, b, std::nullopt), Rect(50, 40, 50, 60));
    EXPECT_EQ(G::rect({100, 100}, {50, 40}, b, 2.0), Rect(0, 50, 100, 50));
    EXPECT_EQ(G::rect({100, 100}, {50, 40}, b, 0.0), Rect(50, 40, 50, 60));
    EXPECT_EQ(G::rect({100, 100}, {50, 40}, b, -1.0), Rect(50, 40, 50, 60));
    EXPECT_EQ(G::rect({100, 100}, {1200, -30}, b, std::nullopt), Rect(100, 0, 900, 100));
    EXPECT_EQ(G::squareEnd({10, 10}, {40, 20}, b), (Point{40, 40}));
    EXPECT_EQ(G::squareEnd({10, 10}, {-5, 20}, b), (Point{0, 20}));
}

TEST(CaptureSelectionGeometryTest, LockedAndSnappedResize)
{
    const Rect b(0, 0, 1000, 600);
    // The left handle dragged past the right edge flips to the right, centred on the old middle.
    const Rect flipped = G::resizedLocked(Rect(100, 100, 200, 100), H::left, {300, 0}, b, 2);
    EXPECT_EQ(flipped, Rect(300, 125, 100, 50));
    // Never under 1 point.
    const Rect floor = G::resizedLocked(Rect(100, 100, 200, 100), H::right, {-200, 0}, b, 2);
    EXPECT_GE(floor.width(), 1);
    EXPECT_GE(floor.height(), 1);
    // A top resize wider than the display is cut to the display's width.
    const Rect wide = G::resizedLocked(Rect(100, 100, 200, 100), H::top, {0, 450}, b, 2);
    EXPECT_EQ(wide.width(), 1000);
    EXPECT_EQ(wide.height(), 500);
    // Corners: the smaller demand follows the ratio; the room on the left cuts a tall drag.
    EXPECT_EQ(G::resizedLocked(Rect(100, 100, 200, 100), H::bottomRight, {100, -10}, b, 2), Rect(100, 50, 300, 150));
    EXPECT_EQ(G::resizedLocked(Rect(100, 100, 200, 100), H::topLeft, {-50, 500}, b, 2), Rect(0, 100, 300, 150));
    // Every handle, enumerable in declaration order.
    EXPECT_EQ(allCaptureSelectionHandles.front(), H::left);
    EXPECT_EQ(allCaptureSelectionHandles.back(), H::bottomRight);
    // snapResized moves only the handle's edges; a sliver gives the input back.
    EXPECT_EQ(G::snapResized(Rect(103, 98, 100, 100), H::left, {100, 200}, {100}, b, 4), Rect(100, 98, 103, 100));
    EXPECT_EQ(G::snapResized(Rect(100, 100, 0.5, 100), H::left, {100.4}, {}, b, 4), Rect(100, 100, 0.5, 100));
}

TEST(CaptureHitChainTest, ChainOfControlsWindowAndDisplay)
{
    const Rect screen(0, 0, 1000, 800);
    const std::vector<Rect> windows{Rect(100, 100, 400, 300), Rect(-50, -50, 1100, 900)};
    const auto controls = [](int index) -> std::vector<Rect> {
        if (index != 0) return {};
        return {Rect(145, 110, 7.5, 50), Rect(120, 120, 100, 50), Rect(121, 121, 99, 49), Rect(101, 101, 388, 290),
                Rect(100, 100, 200, 200)};
    };
    const auto r = CaptureHitChain::hitChain(windows, controls, {150, 140}, screen, false);
    ASSERT_EQ(r.windowIndex, 0);
    // The sliver is never offered; the nearly equal pair once (the smaller); the 92 % control trimmed.
    EXPECT_EQ(r.chain, (std::vector<Rect>{Rect(121, 121, 99, 49), Rect(100, 100, 200, 200), Rect(100, 100, 400, 300), screen}));
    EXPECT_EQ(CaptureHitChain::hitChain(windows, controls, {150, 140}, screen, true).chain,
              (std::vector<Rect>{Rect(100, 100, 400, 300), screen}));
    // Off the display: nothing; a maximised window nearly equal to the display: one entry.
    EXPECT_TRUE(CaptureHitChain::hitChain(windows, controls, {-10, 5}, screen, false).chain.empty());
    const auto maximised = CaptureHitChain::hitChain({Rect(0, 0, 1000.4, 800)}, nullptr, {600, 600}, screen, false);
    EXPECT_EQ(maximised.chain.size(), 1u);
    EXPECT_EQ(CaptureHitChain::sanitizeControls({Rect(-10, 10, 50, 50)}, screen), (std::vector<Rect>{Rect(0, 10, 40, 50)}));
}

TEST(CaptureHitChainTest, EdgeCases)
{
    const Rect screen(0, 0, 1000, 800);
    const Rect window(100, 100, 400, 300);
    struct Case {
        const char* name;
        std::vector<Rect> windows;
        std::vector<Rect> controls;
        Point at;
        bool windowsOnly;
        std::vector<Rect> chain;
        std::optional<int> index;
    };
    const std::vector<Case> cases{
        {"off the display, inside a window", {Rect(-100, -100, 300, 300)}, {}, {-10, 50}, false, {}, std::nullopt},
        {"on no window", {window}, {}, {700, 600}, false, {screen}, std::nullopt},
        {"maximised window nearly the display",
         {Rect(0.3, 0, 1000, 800.4)},
         {},
         {500, 500},
         false,
         {Rect(0.3, 0, 999.7, 800)},
         0},
        {"windows only holds no control", {window}, {Rect(120, 120, 50, 50)}, {130, 130}, true, {window, screen}, 0},
        {"a 7.5-point control is never offered", {window}, {Rect(120, 120, 50, 7.5)}, {130, 125}, false, {window, screen}, 0},
        {"a control within half a point of the window",
         {window},
         {Rect(100.4, 99.6, 400, 300.3)},
         {130, 130},
         false,
         {window, screen},
         0},
        {"neighbours within 3 points: once, the smaller",
         {window},
         {Rect(118, 118, 64, 64), Rect(120, 120, 60, 60)},
         {130, 130},
         false,
         {Rect(120, 120, 60, 60), window, screen},
         0},
        // 360 × 310 of 400 × 300 within the window: 93 % of it, trimmed; 340 × 300: 85 %, kept.
        {"93 % of the window is trimmed",
         {window},
         {Rect(120, 120, 20, 20), Rect(100, 100, 372, 300)},
         {130, 130},
         false,
         {Rect(120, 120, 20, 20), window, screen},
         0},
        {"85 % of the window stays",
         {window},
         {Rect(120, 120, 20, 20), Rect(100, 100, 340, 300)},
         {130, 130},
         false,
         {Rect(120, 120, 20, 20), Rect(100, 100, 340, 300), window, screen},
         0},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const auto controls = [&](int) {
            ++calls;
            return c.controls;
        };
        const auto r = CaptureHitChain::hitChain(c.windows, controls, c.at, screen, c.windowsOnly);
        EXPECT_EQ(r.chain, c.chain) << c.name;
        EXPECT_EQ(r.windowIndex, c.index) << c.name;
        EXPECT_LE(calls, 1) << c.name;
    }
    EXPECT_TRUE(CaptureHitChain::sanitizeControls({}, screen).empty());
}
