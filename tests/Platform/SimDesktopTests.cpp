#include "Platform/Sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(SimDesktop, StartsWithTheProgramInFrontAndFollowsLaunchActivateTerminate)
{
    SimDesktop desktop;
    ASSERT_TRUE(desktop.frontApplication());
    EXPECT_TRUE(desktop.frontApplication()->isOwn);
    EXPECT_EQ(desktop.ownApplication().pid, int(::getpid()));

    std::vector<std::pair<SimDesktop::Change, int>> seen;
    const auto observing = desktop.addObserver(
        [&](SimDesktop::Change c, const SimDesktop::Application& a) { seen.emplace_back(c, a.pid); });

    const auto safari = desktop.launch(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"));
    const auto nameless = desktop.launch(std::nullopt, std::nullopt);
    EXPECT_NE(safari.pid, nameless.pid);
    desktop.activate(safari.pid);
    desktop.activate(safari.pid);  // already in front: no change
    EXPECT_EQ(desktop.frontApplication()->pid, safari.pid);
    EXPECT_EQ(desktop.applicationWithBundleID(QStringLiteral("com.apple.Safari"))->pid, safari.pid);

    desktop.terminate(safari.pid);
    EXPECT_TRUE(desktop.frontApplication()->isOwn);
    EXPECT_FALSE(desktop.application(safari.pid));
    desktop.terminate(desktop.ownApplication().pid);  // the program cannot be terminated from here
    EXPECT_EQ(desktop.applications().size(), 2u);

    using C = SimDesktop::Change;
    const std::vector<std::pair<C, int>> expected{{C::launched, safari.pid},
                                                  {C::launched, nameless.pid},
                                                  {C::activated, safari.pid},
                                                  {C::terminated, safari.pid},
                                                  {C::activated, int(::getpid())}};
    EXPECT_EQ(seen, expected);
}
