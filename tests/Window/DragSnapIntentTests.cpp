#include "Window/DragSnapIntent.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

using WindowLayout::DragTarget;
using WindowLayout::Position;

// Two displays side by side: a laptop screen and a taller one on its right. The laptop's right edge
// (x 1503…1511 within the 8-point band) and the other's left edge are shared; the rest are outer.
namespace DragSnapIntentFixtures {

const std::vector<Rect> twoScreens = {{0, 0, 1512, 982}, {1512, 0, 1920, 1080}};
const DragTarget laptopRight{Position::rightHalf, 0, true};

DragSnapIntent pressedAt(Point point, double time) { return DragSnapIntent::begin(twoScreens, point, time); }

}  // namespace DragSnapIntentFixtures

using namespace DragSnapIntentFixtures;

TEST(DragSnapIntent, APointerParkedOnASharedEdgeArmsAfterTheDwell)
{
    DragSnapIntent intent = pressedAt({1000, 500}, 10);
    EXPECT_EQ(intent.screen, 0);

    intent.update({1508, 500}, 10);
    EXPECT_EQ(intent.candidate, laptopRight);
    EXPECT_EQ(intent.target, std::nullopt);
    ASSERT_TRUE(intent.deadline);
    EXPECT_DOUBLE_EQ(*intent.deadline, 10.18);

    intent.update({1508, 500}, 10.1);
    EXPECT_EQ(intent.target, std::nullopt);
    EXPECT_DOUBLE_EQ(*intent.deadline, 10.18);

    intent.update({1508, 500}, *intent.deadline);
    EXPECT_EQ(intent.target, laptopRight);
    EXPECT_EQ(intent.deadline, std::nullopt);
}

TEST(DragSnapIntent, AnEarlierTimestampCountsAsNoTimePassing)
{
    DragSnapIntent intent = pressedAt({1000, 500}, 10);
    intent.update({1508, 500}, 10);
    // Five points "back in time": as speed this would be a sweep; with no time passing only the
    // six-point rule applies, so the dwell goes on.
    intent.update({1508, 505}, 9);
    EXPECT_DOUBLE_EQ(intent.lastTime, 10);
    EXPECT_DOUBLE_EQ(*intent.deadline, 10.18);
    intent.update({1508, 505}, 10.18);
    EXPECT_EQ(intent.target, laptopRight);
}

TEST(DragSnapIntent, ANewScreenClearsEverythingAndProtectsItsSharedEdge)
{
    DragSnapIntent intent = pressedAt({2000, 500}, 0);
    EXPECT_EQ(intent.screen, 1);
    intent.update({1508, 500}, 1.0);
    EXPECT_EQ(intent.screen, 0);
    EXPECT_DOUBLE_EQ(intent.protectedUntil, 1.25);
    // The dwell alone would arm at 1.18; the protection holds it until 1.25.
    EXPECT_DOUBLE_EQ(*intent.deadline, 1.25);
    intent.update({1508, 500}, 1.2);
    EXPECT_EQ(intent.target, std::nullopt);
    intent.update({1508, 500}, 1.25);
    EXPECT_EQ(intent.target, laptopRight);

    // Crossing back clears the armed target at once.
    intent.update({1520, 500}, 1.3);
    EXPECT_EQ(intent.screen, 1);
    EXPECT_EQ(intent.target, std::nullopt);
    EXPECT_EQ(intent.candidate, (DragTarget{Position::leftHalf, 1, true}));
    EXPECT_DOUBLE_EQ(*intent.deadline, 1.55);
}

TEST(DragSnapIntent, ASweepAlongASharedEdgeNeverArmsButASlowMoveDoes)
{
    DragSnapIntent sweep = pressedAt({1000, 500}, 0);
    for (int step = 0; step <= 60; ++step) {
        sweep.update({1508, 200.0 + 10 * step}, 0.01 * step);  // 1000 points per second
        EXPECT_EQ(sweep.target, std::nullopt) << step;
    }
    // 400 points per second in 2-point steps, staying within six points of where it started.
    DragSnapIntent quickShuffle = pressedAt({1000, 500}, 0);
    for (int step = 0; step <= 40; ++step) {
        quickShuffle.update({1508, 500.0 + (step % 2) * 2}, 0.005 * step);
        EXPECT_EQ(quickShuffle.target, std::nullopt) << step;
    }

    // 40 points per second within the six-point circle: armed once 0.18 s have passed.
    DragSnapIntent slow = pressedAt({1000, 500}, 10);
    slow.update({1508, 500}, 10);
    for (const auto& [y, t, armed] :
         {std::tuple{502.0, 10.05, false}, {504.0, 10.10, false}, {506.0, 10.15, false}, {506.0, 10.20, true}}) {
        slow.update({1508, y}, t);
        EXPECT_EQ(slow.target.has_value(), armed) << t;
    }
}

TEST(DragSnapIntent, LeavingTheSixPointCircleClearsAndReArmsLater)
{
    DragSnapIntent intent = pressedAt({1000, 500}, 10);
    intent.update({1508, 500}, 10);
    intent.update({1508, 500}, 10.18);
    ASSERT_EQ(intent.target, laptopRight);
    // Armed: slow moves within six points keep it, whatever the speed.
    intent.update({1508, 506}, 10.19);
    EXPECT_EQ(intent.target, laptopRight);
    // Seven points from the anchor, slowly: cleared, a new dwell from here.
    intent.update({1508, 507}, 10.4);
    EXPECT_EQ(intent.target, std::nullopt);
    EXPECT_DOUBLE_EQ(*intent.deadline, 10.58);
    intent.update({1508, 507}, 10.58);
    EXPECT_EQ(intent.target, laptopRight);
}

TEST(DragSnapIntent, TheSharedBandIsEightToEnterAndTwelveToStay)
{
    // x 1504 is 7 points in from the shared edge's last column 1511; x 1501 is 10 points in.
    DragSnapIntent kept = pressedAt({1000, 500}, 10);
    kept.update({1504, 500}, 10);
    EXPECT_EQ(kept.candidate, laptopRight);
    kept.update({1501, 500}, 10.1);
    EXPECT_EQ(kept.candidate, laptopRight);
    kept.update({1501, 500}, 10.2);
    EXPECT_EQ(kept.target, laptopRight);
    // Beyond the 12-point band the candidate goes.
    kept.update({1498, 500}, 10.3);
    EXPECT_EQ(kept.candidate, std::nullopt);
    EXPECT_EQ(kept.target, std::nullopt);
    EXPECT_EQ(kept.deadline, std::nullopt);

    DragSnapIntent arriving = pressedAt({1000, 500}, 10);
    arriving.update({1501, 500}, 10);
    EXPECT_EQ(arriving.candidate, std::nullopt);
    arriving.update({1501, 500}, 11);
    EXPECT_EQ(arriving.target, std::nullopt);
}

TEST(DragSnapIntent, OuterEdgesArmAtOnceEvenWhileProtected)
{
    DragSnapIntent intent = pressedAt({1000, 500}, 0);
    intent.update({3430, 500}, 0.01);
    EXPECT_EQ(intent.screen, 1);
    EXPECT_DOUBLE_EQ(intent.protectedUntil, 0.26);
    EXPECT_EQ(intent.target, (DragTarget{Position::rightHalf, 1, false}));
    EXPECT_EQ(intent.deadline, std::nullopt);
    // The top edge of the same screen: another outer target, armed at once.
    intent.update({2500, 2}, 0.02);
    EXPECT_EQ(intent.target, (DragTarget{Position::maximized, 1, false}));
}

TEST(DragSnapIntent, OffEveryScreenClearsAndProtectsAnew)
{
    DragSnapIntent intent = pressedAt({1000, 500}, 0);
    intent.update({1508, 500}, 0);
    intent.update({1508, 500}, 0.18);
    ASSERT_EQ(intent.target, laptopRight);
    // Below the shorter laptop screen, beside the taller one: on no screen.
    intent.update({700, 1000}, 1.0);
    EXPECT_EQ(intent.screen, std::nullopt);
    EXPECT_EQ(intent.candidate, std::nullopt);
    EXPECT_EQ(intent.target, std::nullopt);
    EXPECT_EQ(intent.deadline, std::nullopt);
    EXPECT_DOUBLE_EQ(intent.protectedUntil, 1.25);
    // Back onto the laptop: protected again from that moment.
    intent.update({1508, 500}, 1.1);
    EXPECT_EQ(intent.screen, 0);
    EXPECT_DOUBLE_EQ(*intent.deadline, 1.35);
}
