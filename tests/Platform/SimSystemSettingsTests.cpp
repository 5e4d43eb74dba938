#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemSettings.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(SimSystemSettings, OpeningAnAddressLaunchesOrActivatesItAndItsWindowShowsAfterTheDelay)
{
    SimHost::Scope sim;
    const QUrl accessibility(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    const QUrl paste(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"));

    EXPECT_EQ(sim->systemSettings(), nullptr);
    ASSERT_TRUE(sim->workspace().open(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_EQ(sim->systemSettings(), nullptr);  // other addresses are not its own

    ASSERT_TRUE(sim->workspace().open(accessibility));
    auto settings = sim->systemSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(sim->desktop().frontApplication()->bundleID, QStringLiteral("com.apple.systempreferences"));
    EXPECT_FALSE(settings->windowNumber().has_value());
    sim->clock().advance(0.29);
    EXPECT_FALSE(settings->windowNumber().has_value());
    sim->clock().advance(0.02);
    ASSERT_TRUE(settings->windowNumber().has_value());
    const auto window = sim->simWindows().window(*settings->windowNumber());
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->pid, settings->pid());
    EXPECT_EQ(window->layer, 0);
    EXPECT_EQ(window->bounds.size, (Size{780, 560}));

    // A second address goes to the same process and window.
    sim->desktop().activate(sim->desktop().ownApplication().pid);
    ASSERT_TRUE(sim->workspace().open(paste));
    EXPECT_EQ(sim->systemSettings(), settings);
    EXPECT_EQ(sim->desktop().frontApplication()->pid, settings->pid());
    const auto number = settings->windowNumber();
    sim->clock().advance(1.0);
    EXPECT_EQ(settings->windowNumber(), number);
    EXPECT_EQ(settings->panes(), (QStringList{QStringLiteral("com.apple.preference.security?Privacy_Accessibility"),
                                              QStringLiteral("com.apple.preference.security?Privacy_Pasteboard")}));

    settings->closeWindow();
    EXPECT_FALSE(sim->simWindows().window(*number).has_value());
    settings->quit();
    EXPECT_EQ(sim->systemSettings(), nullptr);
    EXPECT_TRUE(sim->desktop().frontApplication()->isOwn);
}

TEST(SimSystemSettings, ItsWindowMayNeverShowOrShowAtOnceAndAQuitBeforeItShowsLeavesNone)
{
    const QUrl pane(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"));
    {
        SimHost::Scope sim;
        sim->setSystemSettingsBehaviour({std::nullopt, {}});
        ASSERT_TRUE(sim->workspace().open(pane));
        sim->clock().advance(60.0);
        EXPECT_FALSE(sim->systemSettings()->windowNumber().has_value());
    }
    {
        SimHost::Scope sim;
        sim->setSystemSettingsBehaviour({Duration::zero(), Rect{{10, 40}, {640, 480}}});
        ASSERT_TRUE(sim->workspace().open(pane));
        const auto number = sim->systemSettings()->windowNumber();
        ASSERT_TRUE(number.has_value());
        EXPECT_EQ(sim->simWindows().window(*number)->bounds, (Rect{{10, 40}, {640, 480}}));
    }
    {
        SimHost::Scope sim;
        ASSERT_TRUE(sim->workspace().open(pane));
        auto settings = sim->systemSettings();
        const int pid = settings->pid();
        settings->quit();
        settings.reset();
        sim->clock().advance(1.0);
        EXPECT_TRUE(sim->simWindows().windows(pid).empty());
    }
}
