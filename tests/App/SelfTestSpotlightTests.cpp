// Win+S typed by the self-test goes through the running tap service and the keyboard engine to
// the simulated system's Spotlight, on the fake clock.
#include "App/SelfTest/SelfTest.h"

#include "EventTap/EventTapService.h"
#include "Keyboard/KeyboardEngine.h"
#include "Keyboard/SystemActions.h"
#include "Mouse/MouseEngine.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystem.h"
#include "Shared/FrontAppTracker.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace SelfTestSpotlightFixtures {

class SelfTestSpotlight : public ::testing::Test {
protected:
    SelfTestSpotlight()
    {
        sim->deliverToOwnWindows(true);
        tracker.start();
        auto keyboard = std::make_unique<KeyboardEngine>(config, tracker, [](const SystemCommand& command) {
            if (command.kind() == SystemCommand::Case::spotlight) SystemActions::openSpotlight();
        });
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [] { return KeyboardLayoutKind(); }, [](const SystemCommand&) {});
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        EXPECT_TRUE(service->start());
    }
    ~SelfTestSpotlight() override
    {
        test.reset();
        service.reset();
        sim->deliverToOwnWindows(false);
    }

    // Runs the Spotlight group with the system shortcuts on or off; the lines it said.
    QStringList runGroup(bool systemShortcuts)
    {
        SelfTest::Setup setup;
        setup.config.keyboard.systemShortcuts = systemShortcuts;
        setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test")};
        test = std::make_unique<SelfTest>(std::move(setup));
        test->setUpWindow();
        bool ended = false;
        test->spotlightTest([&] { ended = true; });
        for (int i = 0; i < 2000 && !ended; ++i) {
            sim->clock().advance(0.005);
            sim->events().settle();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(ended);
        QStringList lines;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) lines << r.message.mid(3);
        return lines;
    }

    SimHost::Scope sim;
    Locked<AppConfig> config;
    FrontAppTracker tracker;
    std::unique_ptr<EventTapService> service;
    std::unique_ptr<SelfTest> test;
    LogCapture logs;
};

}  // namespace SelfTestSpotlightFixtures
using SelfTestSpotlightFixtures::SelfTestSpotlight;

TEST_F(SelfTestSpotlight, WinSOpensSpotlightAndEscapeClosesIt)
{
    EXPECT_EQ(runGroup(true), QStringList{QStringLiteral("✅ Win+S 打开聚焦搜索")});
    EXPECT_EQ(test->passed(), 1);
    EXPECT_EQ(test->failed(), 0);
    EXPECT_FALSE(sim->simSystem().spotlightOpen());
    EXPECT_TRUE(test->isFocused());
}

TEST_F(SelfTestSpotlight, ASlowSpotlightLeavesANoteForAPersonAndStillGetsEscape)
{
    sim->simSystem().setSpotlightDelay(seconds(2.5));
    EXPECT_EQ(runGroup(true), QStringList{QStringLiteral("Win+S：没检测到聚焦搜索窗口，需要人工确认")});
    EXPECT_EQ(test->passed(), 0);
    EXPECT_EQ(test->failed(), 0);
    EXPECT_FALSE(sim->simSystem().spotlightOpen());
    // Its late window never shows for a search already closed.
    sim->clock().advance(3);
    EXPECT_FALSE(test->spotlightVisible());
}

TEST_F(SelfTestSpotlight, WithTheSystemShortcutsOffNothingIsSaidOrSent)
{
    EXPECT_TRUE(runGroup(false).isEmpty());
    EXPECT_FALSE(sim->simSystem().spotlightOpen());
    EXPECT_EQ(test->passed(), 0);
}
