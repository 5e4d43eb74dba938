// The self-test's groups as they run on the simulated desktop: synthetic input goes through the
// program's real tap service and engines into the test window, the simulated Finder and system.
// Everything runs on the fake clock.
#include "App/SelfTest/SelfTest.h"

#include "Base/Locked.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "EventTap/EventTapService.h"
#include "Keyboard/KeyboardEngine.h"
#include "Keyboard/SystemActions.h"
#include "Mouse/MouseEngine.h"
#include "Mouse/SideButtons.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Workspace.h"
#include "Platform/WindowServer.h"
#include "Shared/Config/ConfigStore.h"
#include "Platform/UserDefaults.h"
#include "Shared/FrontAppTracker.h"
#include "support/LogCapture.h"
#include "support/PrivateRuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace SelfTestGroupsFixtures {

class GroupsScenario : public ::testing::Test {
protected:
    PrivateRuntimeFolder runtime;  // first: the Finder group's folders are this test's own
    SimHost::Scope sim;
    LogCapture logs;
    ConfigStore store{sim->defaults()};
    Locked<AppConfig> config = store.snapshot();
    FrontAppTracker tracker;
    std::unique_ptr<EventTapService> service;
    std::unique_ptr<SelfTest> test;
    std::optional<int> failures;
    int configWrites = 0;

    std::shared_ptr<SimFinder> finder;

    GroupsScenario()
    {
        sim->deliverToOwnWindows(true);
        finder = sim->launch<SimFinder>();
    }
    ~GroupsScenario() override
    {
        test.reset();
        service.reset();
        sim->deliverToOwnWindows(false);
    }

    // Starts the tap service with both engines on `start` as the stored configuration.
    void startEngines(const AppConfig& start)
    {
        // Stored as the user's settings; a run changes nothing stored.
        store.setSaving(true);
        store.setConfig(start);
        store.setSaving(false);
        if (const std::optional<QByteArray> document = start.encode(nullptr))
            sim->defaults().setData(ConfigStore::key, *document);
        tracker.start();
        auto run = [](const SystemCommand& command) {
            using Case = SystemCommand::Case;
            switch (command.kind()) {
            case Case::openFinder:
                Host::current().workspace().open(QUrl::fromLocalFile(QDir::homePath() + QLatin1Char('/')));
                break;
            case Case::switchInputSource: SystemActions::switchInputSource(); break;
            case Case::spotlight: SystemActions::openSpotlight(); break;
            default: break;
            }
        };
        Locked<AppConfig> shared = config;
        auto keyboard = std::make_unique<KeyboardEngine>(
            config, tracker, [run](const SystemCommand& c) { MainQueue::async([run, c] { run(c); }); });
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [shared] { return shared.read().keyboard.layout; },
            [run](const SystemCommand& c) { MainQueue::async([run, c] { run(c); }); });
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        // As in the program during a run: the test's own keys (Alt+F4 with the Windows key, say) must
        // not teach the engine another keyboard layout halfway through.
        service->keyboard().learningEnabled.write(false);
        ASSERT_TRUE(service->start());
    }

    SelfTest& make(const QStringList& arguments, KeyboardLayoutKind layout, AppConfig start = AppConfig())
    {
        start.keyboard.layout = layout;
        startEngines(start);
        SelfTest::Setup setup;
        setup.config = start;
        setup.layout = layout;
        setup.arguments = QStringList{QStringLiteral("Tovrane")} + arguments;
        setup.environment = &tracker;
        setup.updateConfig = [this](const std::function<void(AppConfig&)>& change) {
            store.editConfig(change);
            ++configWrites;
        };
        test = std::make_unique<SelfTest>(std::move(setup));
        return *test;
    }
    // Moves the fake clock on in 5 ms steps. The side buttons' shortcut replays run on a queue of
    // their own: each step waits for them, or the clock would run ahead of a replay on a busy
    // machine and its keys would arrive in a later check.
    void pump(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 0.005) {
            ASSERT_TRUE(SideButtons::playQueue().sync([] {}, std::chrono::seconds(5)));
            sim->clock().advance(std::min(0.005, left));
            sim->events().settle();
            ASSERT_TRUE(SideButtons::playQueue().sync([] {}, std::chrono::seconds(5)));
            sim->events().settle();
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            sim->events().settle();
        }
    }
    void runToEnd(double limit = 60)
    {
        test->run([this](int failed) { failures = failed; });
        for (double t = 0; t < limit && !failures; t += 0.05) pump(0.05);
        ASSERT_TRUE(failures);
    }
    // Runs one group on a focused test window.
    void runGroup(void (SelfTest::*group)(SelfTest::Next), double limit = 30)
    {
        test->setUpWindow();
        bool focused = false;
        test->ensureFocus([&](bool f) { focused = f; });
        pump(0.1);
        ASSERT_TRUE(focused);
        bool done = false;
        (test.get()->*group)([&] { done = true; });
        for (double t = 0; t < limit && !done; t += 0.05) pump(0.05);
        ASSERT_TRUE(done);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out.mid(m_seen);
    }
    // Ends the run and the engines and forgets the lines said so far, for the next case.
    void reset()
    {
        test.reset();
        service.reset();
        failures.reset();
        m_seen += lines().size();
    }
    qsizetype m_seen = 0;
    QStringList failuresSaid() const
    {
        QStringList out;
        for (const QString& line : lines())
            if (line.startsWith(QStringLiteral("❌"))) out << line;
        return out;
    }
};

const std::vector<KeyboardLayoutKind> bothKinds{KeyboardLayoutKind::windows, KeyboardLayoutKind::mac};

}  // namespace SelfTestGroupsFixtures

using namespace SelfTestGroupsFixtures;

// --- Text editing keys ---

TEST_F(GroupsScenario, TheKeyboardRunPassesEveryTextEditingKeyOnBothKeyboards)
{
    for (const KeyboardLayoutKind layout : bothKinds) {
        SCOPED_TRACE(layout == KeyboardLayoutKind::mac ? "mac" : "windows");
        make({QStringLiteral("--self-test-keyboard")}, layout);
        runToEnd();
        EXPECT_EQ(*failures, 0);
        EXPECT_EQ(lines().back(), QStringLiteral("26 passed, 0 failed")) << lines().join('\n').toStdString();
        EXPECT_TRUE(lines().contains(QStringLiteral("— 键盘：文字编辑（K1、K2）")));
        reset();
    }
}

TEST_F(GroupsScenario, TextKeysTheEngineDoesNotRewriteFailWithWhatArrived)
{
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> change;
        QStringList expected;  // among the failure lines
    };
    const std::vector<Case> cases{
        {"navigation off",
         [](AppConfig& c) { c.keyboard.textNavigation = false; },
         {"❌ End → ⌘→：收到键码 119，修饰键 无", "❌ End 到行尾：光标在 7"}},
        {"ctrl as command off", [](AppConfig& c) { c.keyboard.ctrlAsCommand = false; }, {"❌ Ctrl+A → ⌘A：收到键码 0，修饰键 ⌃"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig start;
        c.change(start);
        make({}, KeyboardLayoutKind::windows, start);
        runGroup(&SelfTest::textTests);
        const QStringList failed = failuresSaid();
        for (const QString& line : c.expected) EXPECT_TRUE(failed.contains(line)) << failed.join('\n').toStdString();
        reset();
    }
}

// --- A full run ---

namespace SelfTestGroupsFixtures {

// Two USB mice of the simulated machine.
void connectMice(SimHost& host)
{
    for (int product : {0xC077, 0xC52B}) {
        SimInputDevices::Device mouse;
        mouse.usage = 2;
        mouse.product = QStringLiteral("USB Mouse %1").arg(product, 0, 16);
        mouse.vendorID = 0x046D;
        mouse.productID = product;
        host.devices().connect(mouse);
    }
}

// The lines between a group's title and the next title (or the end of the groups; the Win+S line
// that follows the Finder's group has no title of its own).
QStringList groupLines(const QStringList& all, const QString& title)
{
    QStringList out;
    const qsizetype start = all.indexOf(title);
    if (start < 0) return out;
    for (qsizetype i = start + 1; i < all.size(); ++i) {
        if (all[i].startsWith(QStringLiteral("— ")) || all[i].startsWith(QStringLiteral("跳过：这个版本"))
            || all[i].startsWith(QStringLiteral("Win+D")) || all[i].startsWith(QStringLiteral("Win+S："))
            || all[i].startsWith(QStringLiteral("✅ Win+S 打开")))
            break;
        out << all[i];
    }
    return out;
}

}  // namespace SelfTestGroupsFixtures

// The whole run with the real engines: the four groups in order, each saying only passes, and
// nothing stored.
TEST_F(GroupsScenario, AFullRunPassesTheFourGroupsAndStoresNothing)
{
    connectMice(sim.host());
    struct Group {
        const char* title;
        qsizetype passes;
    };
    // The mouse group's lines end with the pointer speed's two.
    const std::vector<Group> groups{
        {"— 键盘：文字编辑（K1、K2）", 26}, {"— 鼠标（M3、M4、M5）", 8 + 2}, {"— 系统快捷键（K3）", 6}, {"— Finder（K4）", 4}};
    for (const KeyboardLayoutKind layout : bothKinds) {
        SCOPED_TRACE(layout == KeyboardLayoutKind::mac ? "mac" : "windows");
        make({QStringLiteral("--self-test")}, layout);
        const std::optional<QByteArray> stored = sim->defaults().data(ConfigStore::key);
        ASSERT_TRUE(stored);
        runToEnd(120);
        const QStringList all = lines();
        qsizetype last = -1;
        for (const Group& group : groups) {
            const QString title = QString::fromUtf8(group.title);
            const qsizetype at = all.indexOf(title);
            EXPECT_GT(at, last) << group.title;
            last = at;
            const QStringList said = groupLines(all, title);
            // Only passes: no failure and no line for a person to check.
            EXPECT_EQ(said.size(), group.passes) << said.join('\n').toStdString();
            for (const QString& line : said) EXPECT_TRUE(line.startsWith(QStringLiteral("✅ "))) << line.toStdString();
        }
        const QStringList mouse = groupLines(all, QStringLiteral("— 鼠标（M3、M4、M5）"));
        EXPECT_TRUE(mouse.contains(QStringLiteral("✅ 按行滚动（快转）每次 3 行"))) << mouse.join('\n').toStdString();
        EXPECT_TRUE(mouse.contains(QStringLiteral("✅ 指针速度恢复原样"))) << mouse.join('\n').toStdString();
        const QStringList shortcuts = groupLines(all, QStringLiteral("— 系统快捷键（K3）"));
        EXPECT_EQ(shortcuts.filter(QStringLiteral("✅ Win+Space 切换输入法")).size(), 1) << shortcuts.join('\n').toStdString();
        EXPECT_EQ(sim->defaults().data(ConfigStore::key), stored);
        EXPECT_EQ(config.read().mouse.backButton, AppConfig().mouse.backButton);
        EXPECT_EQ(config.read().mouse.forwardButton, AppConfig().mouse.forwardButton);
        reset();
    }
}

// The user's file manager window, open before the run, with tabs: the folders the run opens land in
// it as tabs and change its title, and the run's clean-ups close only windows it opened itself.
TEST_F(GroupsScenario, ARunLeavesTheFileManagerWindowsOpenedBeforeItOpen)
{
    connectMice(sim.host());
    finder->setOpensInTabs(true);
    finder->open(QDir::tempPath());
    const std::vector<AXUIElement> before = finder->windows();
    ASSERT_EQ(before.size(), 1u);
    make({QStringLiteral("--self-test")}, KeyboardLayoutKind::windows);
    runToEnd(120);
    ASSERT_TRUE(failures.has_value());
    const std::vector<AXUIElement> after = finder->windows();
    EXPECT_NE(std::find(after.begin(), after.end(), before.front()), after.end()) << "the run closed the user's window";
}

// --- Real conditions of the simulated world ---

TEST_F(GroupsScenario, GroupsReportWhatTheSimulatedWorldReallyDid)
{
    struct Case {
        const char* name;
        void (SelfTest::*group)(SelfTest::Next);
        std::function<void(AppConfig&)> change;
        std::function<void(SimHost&)> world;
        std::function<void(const QStringList&)> expect;
    };
    auto has = [](std::initializer_list<const char*> wanted) {
        return [wanted](const QStringList& said) {
            for (const char* line : wanted)
                EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << line << "\n" << said.join('\n').toStdString();
        };
    };
    auto none = [](AppConfig&) {};
    auto same = [](SimHost&) {};
    // The wheel events the test window received (their line-precise distance), per case.
    std::mutex scrollsLock;
    std::vector<double> ownScrolls;
    const int own = sim->desktop().ownApplication().pid;
    const Subscription watchScrolls = sim->events().addDeliveryObserver([&](int pid, const Event& e) {
        if (pid != own || e.type() != EventType::scrollWheel) return;
        const std::lock_guard lock(scrollsLock);
        ownScrolls.push_back(e.doubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis1));
    });
    const std::vector<Case> cases{
        {"shortcuts off", &SelfTest::altF4Test, [](AppConfig& c) { c.keyboard.systemShortcuts = false; }, same,
         [](const QStringList& said) { EXPECT_EQ(said, QStringList()); }},
        {"shortcuts off: the others", &SelfTest::altTabTest, [](AppConfig& c) { c.keyboard.systemShortcuts = false; }, same,
         [](const QStringList& said) { EXPECT_EQ(said, QStringList()); }},
        {"one input source", &SelfTest::winSpaceTest, none,
         [](SimHost& h) { h.simSystem().setInputSources({QStringLiteral("com.apple.keylayout.ABC")}); },
         [](const QStringList& said) {
             EXPECT_EQ(said, QStringList{QStringLiteral("Win+Space：输入法没有变化（只有一个输入法时正常），需要人工确认")});
         }},
        {"another program", &SelfTest::altTabTest, none, same, has({"✅ Alt+Tab 切换到上一个程序", "✅ 松开 Alt 后 ⌘ 也松开了"})},
        {"only the program", &SelfTest::altTabTest, none,
         [](SimHost& h) {
             for (const auto& app : h.desktop().applications())
                 if (!app.isOwn) h.desktop().terminate(app.pid);
         },
         has({"⏭ Alt+Tab 切换到上一个程序：跳过，没有别的程序可以切换过去", "✅ 松开 Alt 后 ⌘ 也松开了"})},
        {"mouse off", &SelfTest::mouseTests, [](AppConfig& c) { c.mouse.enabled = false; }, same,
         [](const QStringList& said) {
             EXPECT_EQ(said, (QStringList{QStringLiteral("— 鼠标（M3、M4、M5）"), QStringLiteral("跳过：鼠标功能已关闭")}));
         }},
        {"no mouse", &SelfTest::pointerSpeedTest, none, same, has({"跳过指针速度：没有检测到鼠标"})},
        {"mouse off: pointer", &SelfTest::pointerSpeedTest, [](AppConfig& c) { c.mouse.enabled = false; }, connectMice,
         [](const QStringList& said) { EXPECT_EQ(said, QStringList()); }},
        {"a per-mouse entry", &SelfTest::mouseTests,
         [](AppConfig& c) { c.mouse.devices[QStringLiteral("1133:49271:USB Mouse")] = MouseDeviceSettings(); }, same,
         has({"跳过按行滚动：设置里关掉了，或者有按鼠标单独的设置"})},
        {"three lines", &SelfTest::mouseTests, [](AppConfig& c) { c.mouse.defaults.scrollLines = 3; }, same,
         [&](const QStringList& said) {
             has({"✅ 按行滚动（快转）每次 3 行", "✅ 按行滚动（慢转一格）每次 3 行"})(said);
             // One event of three lines for each turn, the fast one as well; Control with the wheel scrolls nothing.
             const std::lock_guard lock(scrollsLock);
             EXPECT_EQ(ownScrolls, (std::vector<double>{-3.0, -3.0}));
         }},
        {"finder shortcuts off", &SelfTest::finderTests, [](AppConfig& c) { c.keyboard.finderShortcuts = false; }, same,
         [](const QStringList& said) { EXPECT_EQ(said, QStringList()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig start;
        c.change(start);
        c.world(sim.host());
        make({}, KeyboardLayoutKind::windows, start);
        {
            const std::lock_guard lock(scrollsLock);
            ownScrolls.clear();
        }
        runGroup(c.group);
        c.expect(lines());
        reset();
    }
}

TEST_F(GroupsScenario, AMouseUnpluggedBetweenTheReadingsShowsBothTables)
{
    connectMice(sim.host());
    make({}, KeyboardLayoutKind::windows);
    const auto mice = sim->devices().connectedDevices();
    ASSERT_EQ(mice.size(), 2u);
    test->pointerSpeedTest([] {});
    pump(0.15);  // after the test speed was read, before the last reading
    sim->devices().disconnect(mice[1].first);
    pump(0.2);
    const QStringList said = lines();
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], QStringLiteral("✅ 指针速度能调到 3.5 倍（系统最快 3 倍）"));
    EXPECT_TRUE(said[1].startsWith(QStringLiteral("❌ 指针速度恢复原样：原来 [\"1133:49271:USB Mouse c077\": ")))
        << said[1].toStdString();
    EXPECT_TRUE(said[1].contains(QStringLiteral("，现在 [\"1133:49271:USB Mouse c077\": "))) << said[1].toStdString();
}

TEST_F(GroupsScenario, AFinderThatCopiesOnPasteFailsTheMoveWithBothPlaces)
{
    make({}, KeyboardLayoutKind::windows);
    // The Finder's copy lands too late for the cut to be seen: the paste copies.
    finder->setCopyDelay(std::chrono::seconds(1));
    runGroup(&SelfTest::finderTests);
    EXPECT_TRUE(lines().contains(QStringLiteral("❌ Ctrl+X、Ctrl+V 移动文件：A 里还有：true，B 里有：true")))
        << lines().join('\n').toStdString();
}

TEST_F(GroupsScenario, AltF4SendsNothingWhileTheTestWindowCannotHaveTheFocus)
{
    const auto editor = sim->launch<SimTextEditor>();
    make({}, KeyboardLayoutKind::windows);
    test->setUpWindow();
    sim->desktop().activate(editor->pid());
    sim->simApplication().setActivation({true, {}});
    sim->simAccessibility().refuseOwnFrontmost(AXError::cannotComplete);
    bool done = false;
    test->altF4Test([&] { done = true; });
    for (double t = 0; t < 10 && !done; t += 0.05) pump(0.05);
    ASSERT_TRUE(done);
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("— 系统快捷键（K3）"), QStringLiteral("❌ Alt+F4：测试窗口无法聚焦，未发送测试按键")}));
    EXPECT_EQ(test->failed(), 1);
    for (const Event& e : sim->events().received(editor->pid())) EXPECT_NE(e.keyCode(), 12);
    EXPECT_TRUE(sim->desktop().application(editor->pid()));
}

TEST_F(GroupsScenario, ARunGoneInsideTheSideButtonStepPutsTheButtonsBackAndStoresNothing)
{
    make({}, KeyboardLayoutKind::mac);
    const std::optional<QByteArray> stored = sim->defaults().data(ConfigStore::key);
    test->setUpWindow();
    test->sideButtonSettingsTest(test->windowCenter(), [] {});
    pump(0.1);
    // The engines follow the change as in normal use.
    EXPECT_EQ(config.read().mouse.backButton.action, SideButtonAction::none);
    EXPECT_EQ(config.read().mouse.forwardButton, (SideButtonSetting{SideButtonAction::shortcut, WinShortcut{0, 2}}));
    test.reset();
    EXPECT_EQ(config.read().mouse.backButton, AppConfig().mouse.backButton);
    EXPECT_EQ(config.read().mouse.forwardButton, AppConfig().mouse.forwardButton);
    EXPECT_EQ(sim->defaults().data(ConfigStore::key), stored);
}
