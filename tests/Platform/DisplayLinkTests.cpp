#include "Platform/DisplayLink.h"
#include "Platform/Sim/SimHost.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DisplayLinkTest, TicksOncePerFrameWithTheFrameTimeUntilStopped)
{
    SimHost::Scope sim;
    std::vector<double> ticks;
    const double start = toSeconds(sim->clock().uptime());
    DisplayLink link([&](Duration at) { ticks.push_back(toSeconds(at) - start); });
    link.start(60);
    EXPECT_TRUE(link.isRunning());
    sim->clock().advance(0.05);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_NEAR(ticks[0], 1.0 / 60, 1e-6);
    EXPECT_NEAR(ticks[2], 3.0 / 60, 1e-6);
    link.stop();
    sim->clock().advance(1.0);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(link.isRunning());
}

TEST(DisplayLinkTest, ATickThatStopsTheLinkIsTheLast)
{
    SimHost::Scope sim;
    int ticks = 0;
    std::unique_ptr<DisplayLink> link;
    link = std::make_unique<DisplayLink>([&](Duration) {
        if (++ticks == 2) link.reset();  // the link goes away inside its own tick
    });
    link->start(60);
    sim->clock().advance(1.0);
    EXPECT_EQ(ticks, 2);
}
