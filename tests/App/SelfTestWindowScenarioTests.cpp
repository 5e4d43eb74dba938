// The window snapping group as it runs on the simulated desktop: the Win keys go through the real
// tap service and keyboard engine to the real window snapper, the drags are synthetic mouse events
// that the window server follows, and what happened is read back as a user would see it — the
// report lines, the pointer, the buttons held, the Finder's windows and the test folder.
// Everything runs on the fake clock.
#include "App/SelfTest/SelfTest.h"

#include "Base/Locked.h"
#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "EventTap/EventTapService.h"
#include "Keyboard/KeyboardEngine.h"
#include "Mouse/MouseEngine.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPointer.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowElement.h"
#include "Window/SnapAssistPanel.h"
#include "Window/WindowSnapper.h"
#include "support/LogCapture.h"
#include "support/PrivateRuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace SelfTestWindowScenarioFixtures {

// The snapper as the self-test reads it.
class SnapperView final : public SelfTest::WindowSnapper {
public:
    explicit SnapperView(::WindowSnapper& snapper) : m_snapper(snapper) { }
    bool isBuilt() const override { return true; }
    bool assistPanelVisible() const override
    {
        return m_snapper.assistLoaded() && m_snapper.assist().panel && m_snapper.assist().panel->isVisible();
    }
    bool assistScanning() const override { return m_snapper.assistLoaded() && m_snapper.assist().scanning(); }
    bool ignoresNativeTiling() const override { return m_snapper.ignoresNativeTiling; }
    void setIgnoresNativeTiling(bool ignores) override { m_snapper.ignoresNativeTiling = ignores; }
    std::optional<Rect> previewFrame() const override { return m_snapper.currentPreviewFrame(); }

private:
    ::WindowSnapper& m_snapper;
};

class WindowScenario : public ::testing::Test {
protected:
    PrivateRuntimeFolder runtime;  // first: the test folders are this test's own
    SimHost::Scope sim;
    LogCapture logs;
    ConfigStore store{sim->defaults()};
    Locked<AppConfig> config = store.snapshot();
    // The host's own: snap assist tells the keyboard engine through it that its panel takes Esc.
    FrontAppTracker& tracker = FrontAppTracker::shared();
    // How long snap assist's second pass takes, in fake time: none unless a test says so (its
    // answer still hops to the main thread).
    double scanSeconds = 0;
    ::WindowSnapper snapper{store, [this](std::function<void()> work) {
                                if (scanSeconds <= 0) return work();
                                currentScheduler().schedule(seconds(scanSeconds), std::move(work));
                            }};
    std::unique_ptr<EventTapService> service;
    std::unique_ptr<SelfTest> test;
    std::shared_ptr<SimFinder> finder;
    std::optional<int> failures;

    WindowScenario()
    {
        sim->deliverToOwnWindows(true);
        finder = sim->launch<SimFinder>();
    }
    ~WindowScenario() override
    {
        test.reset();
        service.reset();
        sim->deliverToOwnWindows(false);
    }

    // Displays given as frames in the window system's coordinates; the first has the menu bar.
    void setScreens(const std::vector<Rect>& frames)
    {
        std::vector<Displays::Display> displays;
        std::uint32_t n = 1;
        for (const Rect& frame : frames) {
            displays.push_back(SimDisplays::make(n, frame, n == 1));
            ++n;
        }
        sim->simDisplays().setDisplays(displays);
        QCoreApplication::processEvents();
    }
    // Another application's window on the first screen, for snap assist to offer.
    void openEditor() { sim->launch<SimTextEditor>(); }

    SelfTest& make(AppConfig start = AppConfig())
    {
        store.setConfig(start);
        snapper.applyConfig();
        tracker.start();
        auto run = [this](const SystemCommand& command) {
            if (command.windowShortcut()) snapper.handle(*command.windowShortcut());
        };
        auto keyboard = std::make_unique<KeyboardEngine>(
            config, tracker, [run](const SystemCommand& c) { MainQueue::async([run, c] { run(c); }); });
        Locked<AppConfig> shared = config;
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [shared] { return shared.read().keyboard.layout; }, [](const SystemCommand&) {});
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        EXPECT_TRUE(service->start());
        SelfTest::Setup setup;
        setup.config = start;
        setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test-window")};
        setup.environment = &tracker;
        setup.windowSnapper = std::make_shared<SnapperView>(snapper);
        test = std::make_unique<SelfTest>(std::move(setup));
        return *test;
    }
    void pump(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 0.005) {
            sim->clock().advance(std::min(0.005, left));
            sim->events().settle();
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            sim->events().settle();
        }
    }
    void runToEnd(double limit = 120)
    {
        test->run([this](int failed) { failures = failed; });
        for (double t = 0; t < limit && !failures; t += 0.05) pump(0.05);
        ASSERT_TRUE(failures);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out;
    }
    QString said() const { return lines().join(QLatin1Char('\n')); }
    QStringList testFolders() const
    {
        const auto folder = PrivateTemporary::folder();
        if (!folder) return {};
        return QDir(*folder).entryList({QStringLiteral("Tovrane分屏自测-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QStringList finderTitles() const
    {
        QStringList titles;
        for (const QString& title : test->finderWindowTitles()) titles << title;
        return titles;
    }
};

}  // namespace SelfTestWindowScenarioFixtures

using namespace SelfTestWindowScenarioFixtures;

TEST_F(WindowScenario, TwoScreensSideBySideWithAnotherWindowPassEveryShortcutAssistAndDragCheck)
{
    setScreens({Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900)});
    openEditor();
    // A Finder window of the user's, on another folder.
    const QString own = finder->folder();
    const Point pointer{700, 500};
    sim->simPointer().warp(pointer);
    make();
    runToEnd();
    const QStringList out = lines();
    EXPECT_FALSE(said().contains(QStringLiteral("❌"))) << said().toStdString();
    EXPECT_EQ(out.back(), QStringLiteral("32 passed, 0 failed")) << said().toStdString();
    for (const QString& line :
         {QStringLiteral("✅ 分屏后在另一半弹出贴靠助手"), QStringLiteral("✅ Esc 关掉贴靠助手"),
          QStringLiteral("✅ Win+Shift+→ 移到另一块屏幕"), QStringLiteral("✅ 松手位置跨屏时，不提交旧屏吸附")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString();
    // Everything as it was: the pointer, no button held, the snapper's default, no test folder
    // and no window of it, the user's Finder window still open.
    EXPECT_EQ(sim->simPointer().location(), pointer);
    EXPECT_EQ(sim->events().pressedMouseButtons(), 0u);
    EXPECT_FALSE(snapper.ignoresNativeTiling);
    EXPECT_TRUE(testFolders().isEmpty());
    for (const QString& title : finderTitles()) EXPECT_FALSE(title.startsWith(QStringLiteral("Tovrane分屏自测-")));
    Q_UNUSED(own);
}

TEST_F(WindowScenario, OneScreenSkipsTheScreenStepsAndTheDragTestAndLeavesTheSnapperAlone)
{
    setScreens({Rect(0, 0, 1440, 900)});
    AppConfig start;
    start.window.snapAssist = false;
    make(start);
    snapper.ignoresNativeTiling = true;
    runToEnd();
    const QStringList out = lines();
    EXPECT_TRUE(out.contains(QStringLiteral("没有左右相邻的两块屏幕，跳过拖动测试"))) << said().toStdString();
    EXPECT_FALSE(said().contains(QStringLiteral("移到另一块屏幕")));
    EXPECT_EQ(out.back(), QStringLiteral("7 passed, 0 failed, 21 skipped")) << said().toStdString();
    EXPECT_TRUE(snapper.ignoresNativeTiling) << "untouched";
    EXPECT_EQ(sim->events().pressedMouseButtons(), 0u);
}

TEST_F(WindowScenario, SnapAssistWithNoOtherWindowSaysSoWithoutCountOrEsc)
{
    setScreens({Rect(0, 0, 1440, 900)});
    // The Finder's own window would be offered too.
    sim->simAccessibility().removeElement(finder->window());
    make();
    runToEnd();
    const QStringList out = lines();
    EXPECT_TRUE(out.contains(QStringLiteral("贴靠助手：屏幕上没有别的窗口，没有弹出"))) << said().toStdString();
    EXPECT_FALSE(said().contains(QStringLiteral("Esc 关掉贴靠助手")));
    EXPECT_EQ(out.back(), QStringLiteral("7 passed, 0 failed, 21 skipped")) << said().toStdString();
}

TEST_F(WindowScenario, TheDragTestSkipsScreensThatAreNotSideBySideAndPostsNothing)
{
    using Screen = ScreenGeometry::Screen;
    const auto screen = [](std::uint32_t id, Rect frame) { return Screen{id, frame, frame}; };
    struct Case {
        const char* name;
        AppConfig config;
        std::vector<Screen> screens;
        const char* line;
    };
    AppConfig dragOff;
    dragOff.window.dragToSnap = false;
    const Rect first(0, 0, 1440, 900);
    const std::vector<Case> cases{
        {"one screen", AppConfig(), {screen(1, first)}, "没有左右相邻的两块屏幕，跳过拖动测试"},
        {"stacked", AppConfig(), {screen(1, first), screen(2, Rect(0, 900, 1440, 900))}, "没有左右相邻的两块屏幕，跳过拖动测试"},
        {"300 pt shared",
         AppConfig(),
         {screen(1, first), screen(2, Rect(1440, 600, 1440, 900))},
         "没有左右相邻的两块屏幕，跳过拖动测试"},
        {"a gap of 1 pt",
         AppConfig(),
         {screen(1, first), screen(2, Rect(1441, 0, 1440, 900))},
         "没有左右相邻的两块屏幕，跳过拖动测试"},
        {"drag snapping off", dragOff, {screen(1, first), screen(2, Rect(1440, 0, 1440, 900))}, "拖动分屏没打开，跳过拖动测试"},
    };
    std::atomic<int> mouseEvents{0};
    const Subscription watch = sim->events().addDeliveryObserver([&mouseEvents](int, const Event& e) {
        const auto t = e.type();
        if (t == EventType::leftMouseDown || t == EventType::leftMouseUp || t == EventType::leftMouseDragged) ++mouseEvents;
    });
    const AXUIElement window = finder->window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.config);
        snapper.ignoresNativeTiling = true;
        const qsizetype before = lines().size();
        bool done = false;
        test->dragTests(WindowElement(window, finder->pid()), c.screens, [&done] { done = true; });
        pump(0.5);
        EXPECT_TRUE(done);
        EXPECT_EQ(lines().mid(before), QStringList{QString::fromUtf8(c.line)});
        // Every check of a drag run (as many as two screens side by side pass) counts as skipped.
        EXPECT_EQ(test->skipped(), 21);
        EXPECT_TRUE(snapper.ignoresNativeTiling);
        EXPECT_EQ(mouseEvents.load(), 0);
        test.reset();
        service.reset();
    }
}

TEST_F(WindowScenario, TwoScreensSideBySidePassEveryShortcutAndDragCheck)
{
    setScreens({Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900)});
    const Point pointer{700, 500};
    sim->simPointer().warp(pointer);
    AppConfig start;
    start.window.snapAssist = false;
    make(start);
    runToEnd();
    const QStringList out = lines();
    EXPECT_FALSE(said().contains(QStringLiteral("❌"))) << said().toStdString();
    EXPECT_EQ(out.back(), QStringLiteral("30 passed, 0 failed")) << said().toStdString();
    EXPECT_EQ(sim->simPointer().location(), pointer);
    EXPECT_EQ(sim->events().pressedMouseButtons(), 0u);
    EXPECT_FALSE(snapper.ignoresNativeTiling);
    EXPECT_TRUE(testFolders().isEmpty());
    const QStringList titles = finderTitles();
    EXPECT_FALSE(titles.isEmpty()) << "the user's Finder window stays";
    for (const QString& title : titles) EXPECT_FALSE(title.startsWith(QStringLiteral("Tovrane分屏自测-")));
}

TEST_F(WindowScenario, AWindowKeepingItsSizeInWholeStepsPassesWithinThreePointsAndFailsBeyondWithItsFrame)
{
    // 1439 × 875 below the menu bar: the left half is 719 wide, the top-left quarter 719 × 437.
    struct Case {
        double step;
        QStringList failed;
    };
    const std::vector<Case> cases{
        // At most 3 pt short of every frame asked for: within the tolerance.
        {4, {}},
        // 7 pt short of the halves' width and of the maximised width, 5 pt of the quarter's height.
        {8,
         {QString::fromUtf8("❌ Win+← 分到左半边：0,25 712×872"),
          QString::fromUtf8("❌ Win+↑ 左半边变成左上四分之一：0,25 712×432"),
          QString::fromUtf8("❌ Win+↓ 回到左半边：0,25 712×872"), QString::fromUtf8("❌ Win+↑ 最大化：0,25 1432×872")}},
    };
    setScreens({Rect(0, 0, 1439, 900)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const qsizetype before = lines().size();
        failures.reset();
        AppConfig start;
        start.window.snapAssist = false;
        make(start);
        sim->simAccessibility().setSizeIncrement(finder->pid(), Size{c.step, c.step});
        runToEnd();
        QStringList failed;
        for (const QString& line : lines().mid(before))
            if (line.startsWith(QStringLiteral("❌"))) failed << line;
        EXPECT_EQ(failed, c.failed) << said().toStdString();
        EXPECT_EQ(failures.value_or(-1), c.failed.size());
        EXPECT_TRUE(testFolders().isEmpty());
        test.reset();
        service.reset();
    }
}

TEST_F(WindowScenario, OneScreenWithAnotherWindowPassesTheShortcutsAndSnapAssist)
{
    setScreens({Rect(0, 0, 1440, 900)});
    openEditor();
    make();
    runToEnd();
    const QStringList out = lines();
    for (const QString& line : {QStringLiteral("✅ 分屏后在另一半弹出贴靠助手"), QStringLiteral("✅ Esc 关掉贴靠助手"),
                                QStringLiteral("没有左右相邻的两块屏幕，跳过拖动测试")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << said().toStdString();
    EXPECT_EQ(out.back(), QStringLiteral("9 passed, 0 failed, 21 skipped")) << said().toStdString();
}

// On a busy machine the windows to offer are found well after the window has taken its half and
// the pause after the key: the panel is still offered, and Esc still closes it.
TEST_F(WindowScenario, SnapAssistThatFindsTheWindowsLateIsStillOfferedAndClosedByEsc)
{
    setScreens({Rect(0, 0, 1440, 900)});
    openEditor();
    scanSeconds = 1.5;
    make();
    runToEnd();
    const QStringList out = lines();
    for (const QString& line : {QStringLiteral("✅ 分屏后在另一半弹出贴靠助手"), QStringLiteral("✅ Esc 关掉贴靠助手")})
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << said().toStdString();
    EXPECT_EQ(out.back(), QStringLiteral("9 passed, 0 failed, 21 skipped")) << said().toStdString();
}

TEST_F(WindowScenario, ThreeScreensInARowDragAcrossTheRightmostBorder)
{
    setScreens({Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900), Rect(2880, 0, 1440, 900)});
    // Where the drags went: between the second and the third screen only.
    Locked<std::vector<Point>> dragged;
    const Subscription watch = sim->events().addDeliveryObserver([&dragged](int, const Event& e) {
        if (e.type() == EventType::leftMouseDragged)
            dragged.withLock([&](std::vector<Point>& all) { all.push_back(e.location()); });
    });
    AppConfig start;
    start.window.snapAssist = false;
    make(start);
    runToEnd();
    EXPECT_FALSE(said().contains(QStringLiteral("❌"))) << said().toStdString();
    EXPECT_EQ(lines().back(), QStringLiteral("30 passed, 0 failed")) << said().toStdString();
    const std::vector<Point> points = dragged.read();
    ASSERT_FALSE(points.empty());
    double least = points.front().x, most = least;
    for (const Point& p : points) least = std::min(least, p.x), most = std::max(most, p.x);
    EXPECT_GE(least, 1440) << "nothing dragged on the first screen";
    EXPECT_GT(most, 2880) << "across the border of the third";
}
