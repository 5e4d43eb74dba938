#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "App/PermissionGuide.h"
#include "App/ProcessArguments.h"
#include "App/SelfTest/SelfTest.h"
#include "ClipboardStore/ClipboardStore.h"
#include "DelegateFakes.h"
#include "EventTap/EventTapService.h"
#include "Keyboard/KeyboardEngine.h"
#include "Platform/HostServices.h"
#include "Platform/NotificationCenter.h"
#include "Base/Json.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemEvents.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "support/FakeDesktopPlaces.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <csignal>

// The delegate on the simulated host with fakes of every part it drives, on the fake clock.
class AppDelegateTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    LogCapture logs;
    DelegateFakes fakes;
    std::unique_ptr<AppDelegate> delegate;

    ~AppDelegateTest() override
    {
        delegate.reset();
        ProcessArguments::set({});
    }

    CallLog& log() { return fakes.log; }
    void make(const QStringList& arguments = {})
    {
        ProcessArguments::set(QStringList{QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane")} + arguments);
        delegate = std::make_unique<AppDelegate>(fakes.services());
    }
    void launch(const QStringList& arguments = {})
    {
        make(arguments);
        delegate->applicationDidFinishLaunching();
        settle();
    }
    // Lets work queued for the main thread run.
    void settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void advance(double seconds)
    {
        sim->clock().advance(seconds);
        settle();
    }
    // Advances in steps of at most one second, so that main-thread work between ticks runs.
    void advanceStepwise(double seconds)
    {
        for (double left = seconds; left > 0; left -= 1) advance(std::min(1.0, left));
    }
    // Waits (at most 5 s) for work of another thread to arrive on the main thread.
    bool waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }
    void edit(const std::function<void(AppConfig&)>& change)
    {
        ConfigStore::shared().editConfig(change);
        settle();
    }
    double interval() const { return delegate->permissionTimer() ? delegate->permissionTimerInterval() : 0; }
    HIDDeviceRef connectMouse(const char* name = "Zeta Mouse")
    {
        return sim->devices().connect(SimInputDevices::Device{1, 2, QString::fromUtf8(name), 10, 1});
    }
};

// --- Launch ---

TEST_F(AppDelegateTest, TheLaunchSequenceRunsInOrder)
{
    launch();
    const QStringList expected{
        QStringLiteral("capsLock.restore"),          QStringLiteral("cleanDragCache"),
        QStringLiteral("clipboard.made(default)"),   QStringLiteral("settings.made"),
        QStringLiteral("activeMenus.made"),          QStringLiteral("statusMenu.made"),
        QStringLiteral("clipboard.applyConfig"),     QStringLiteral("fileSearch.made"),
        QStringLiteral("fileSearch.applyConfig"),    QStringLiteral("windowSnapper.made"),
        QStringLiteral("windowSnapper.applyConfig"), QStringLiteral("updater.setAutomatic(1)"),
        QStringLiteral("cursor.set(1,force=0)"),     QStringLiteral("installReport.start"),
    };
    ASSERT_GE(log().calls.size(), expected.size());
    EXPECT_EQ(log().calls.mid(0, expected.size()), expected);
    // Everything granted: the tap runs, nothing is prompted, no window opens.
    EXPECT_TRUE(delegate->state().eventTapRunning.value());
    EXPECT_EQ(sim->simPermissions().state().accessibilityPrompts, 0);
    EXPECT_FALSE(log().has(QStringLiteral("settings.show(general)")));
    // The capture controller is made by the first capture, not by the launch.
    EXPECT_FALSE(delegate->hasCapture());
    // The pointer settings are applied 0.2 s after the tap started.
    EXPECT_FALSE(log().has(QStringLiteral("pointer.apply")));
    advance(0.2);
    EXPECT_EQ(log().count(QStringLiteral("pointer.apply")), 1);
    EXPECT_EQ(interval(), 60);
    EXPECT_EQ(delegate->exitStatus(), 0);
}

// The program's own clipboard over a saved history: the launch, status item included, is done
// before the history has been put in place, which happens only once the main thread runs again.
TEST_F(AppDelegateTest, TheStatusItemComesUpBeforeTheClipboardHistoryIsLoaded)
{
    TempFolder data;
    const QString folder = data.path() + QStringLiteral("/Clipboard");
    {
        ClipboardStore writer(folder);
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        capture.text = QStringLiteral("启动前复制的文字");
        capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), capture.text->toUtf8()});
        writer.add(capture, 200, 0, false, sim->clock().wallNow());
        ASSERT_TRUE(writer.saveNow());
    }
    DelegateServices services = fakes.services();
    services.makeClipboard = [real = DelegateServices::program().makeClipboard, folder](std::optional<QString>) {
        return real(folder);
    };
    ProcessArguments::set({QStringLiteral("/opt/Tovrane.app/Contents/MacOS/Tovrane")});
    delegate = std::make_unique<AppDelegate>(std::move(services));
    delegate->applicationDidFinishLaunching();

    const QString loaded = QStringLiteral("剪贴板历史已载入：1 项");
    EXPECT_TRUE(fakes.statusMenu);
    EXPECT_EQ(logs.count(loaded), 0);
    QDeadlineTimer deadline(10000);
    while (logs.count(loaded) == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(logs.count(loaded), 1);
}

TEST_F(AppDelegateTest, NormalLaunchPromptsOnlyForWhatIsMissing)
{
    const struct {
        const char* name;
        bool accessibility, inputMonitoring;
        bool pasteboardNeedsSetup;
        QStringList arguments;
        int accessibilityPrompts, listenRequests;
        bool opensGeneral;
    } cases[] = {
        {"all granted", true, true, false, {}, 0, 0, false},
        {"all granted with --show-settings", true, true, false, {"--show-settings"}, 0, 0, true},
        {"Accessibility missing", false, true, false, {}, 1, 0, true},
        {"both missing", false, false, false, {}, 1, 1, true},
        {"Input Monitoring missing", true, false, false, {}, 0, 1, true},
        {"pasteboard not allowed", true, true, true, {}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        SimHost::Scope host;
        DelegateFakes local;
        host->simPermissions().setAccessibility(c.accessibility);
        host->simPermissions().setInputMonitoring(c.inputMonitoring);
        if (c.pasteboardNeedsSetup) {
            host->simPermissions().setOperatingSystemVersion({15, 4, 0});
            host->simPermissions().setPasteboardAccessBehavior(SystemPermissions::pasteboardAsk);
        }
        ProcessArguments::set(QStringList{QStringLiteral("Tovrane")} + c.arguments);
        AppDelegate d(local.services());
        d.applicationDidFinishLaunching();
        EXPECT_EQ(host->simPermissions().state().accessibilityPrompts, c.accessibilityPrompts);
        EXPECT_EQ(host->simPermissions().state().listenEventRequests, c.listenRequests);
        EXPECT_EQ(local.log.count(QStringLiteral("settings.show(general)")), c.opensGeneral ? 1 : 0);
        // The prompts come before the window.
        if (c.opensGeneral) {
            EXPECT_EQ(local.log.starting(QStringLiteral("settings.show")).size(), 1);
        }
    }
}

TEST_F(AppDelegateTest, TheGuidedTestRunsAfterOneSecondWithoutTimersAndQuits)
{
    fakes.testRunFailures = 0;
    launch({QStringLiteral("--guide-test")});
    EXPECT_TRUE(log().has(QStringLiteral("guideTest.made")));
    EXPECT_FALSE(log().has(QStringLiteral("installReport.start")));
    advance(0.9);
    EXPECT_FALSE(log().has(QStringLiteral("guideTest.run")));
    advance(0.1);
    EXPECT_TRUE(log().has(QStringLiteral("guideTest.run")));
    EXPECT_EQ(sim->simApplication().terminateRequests(), 1);
    EXPECT_EQ(delegate->exitStatus(), 0);
    // Its settings callback opens the General page.
    fakes.guideOpenSettings();
    EXPECT_TRUE(log().has(QStringLiteral("settings.show(general)")));
    advance(300);
    EXPECT_EQ(delegate->permissionTimer(), nullptr);
    EXPECT_EQ(delegate->maintenanceTimer(), nullptr);
}

TEST_F(AppDelegateTest, TheSelfTestRunsAfterOneAndAHalfSecondsWithOnlyThePermissionTimer)
{
    fakes.testRunFailures = 2;
    // No keyboard known yet: the run takes the layout the engine uses for that, the global one.
    ConfigStore::shared().editConfig([](AppConfig& c) { c.keyboard.layout = KeyboardLayoutKind::mac; });
    connectMouse();
    launch({QStringLiteral("--self-test-keyboard")});
    EXPECT_TRUE(log().has(QStringLiteral("clipboard.made(throw-away)")));
    ASSERT_TRUE(delegate->selfTestHistoryFolder());
    const QString name = QFileInfo(*delegate->selfTestHistoryFolder()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Tovrane自测剪贴板-")));
    EXPECT_EQ(name.mid(QStringLiteral("Tovrane自测剪贴板-").size()).size(), 36);
    EXPECT_EQ(name, name.toUpper().replace(QStringLiteral("TOVRANE"), QStringLiteral("Tovrane")));
    EXPECT_FALSE(delegate->eventTaps()->keyboard().learningEnabled.read());
    ASSERT_TRUE(fakes.selfTestSetup);
    EXPECT_EQ(fakes.selfTestSetup->layout, KeyboardLayoutKind::mac);
    EXPECT_EQ(fakes.selfTestSetup->config.keyboard.layout, KeyboardLayoutKind::mac);
    EXPECT_EQ(fakes.selfTestSetup->clipboard, fakes.clipboard);
    EXPECT_FALSE(log().has(QStringLiteral("installReport.start")));

    advance(1.4);
    EXPECT_FALSE(log().has(QStringLiteral("selfTest.run")));
    advance(0.1);
    EXPECT_TRUE(log().has(QStringLiteral("selfTest.run")));
    EXPECT_EQ(sim->simApplication().terminateRequests(), 1);
    EXPECT_EQ(delegate->exitStatus(), 1);
    EXPECT_EQ(interval(), 1);
    advance(200);
    EXPECT_EQ(interval(), 1);
    EXPECT_EQ(delegate->maintenanceTimer(), nullptr);

    // The run's configuration changes go through the store.
    fakes.selfTestSetup->updateConfig([](AppConfig& c) { c.window.enabled = false; });
    EXPECT_FALSE(ConfigStore::shared().config().window.enabled);
}

TEST_F(AppDelegateTest, TheSaveFolderIsTrimmedAndEmptyMeansNone)
{
    launch();
    delegate->run(SystemCommand::capture(CaptureMode::image));
    ASSERT_TRUE(fakes.capture);
    const struct {
        QString stored;
        std::optional<QString> folder;
    } cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral("  \n\t "), std::nullopt},
        {QStringLiteral("  /home/u/截图 folder \n"), QStringLiteral("/home/u/截图 folder/")},
        {QStringLiteral("/tmp/x/"), QStringLiteral("/tmp/x/")},
    };
    for (const auto& c : cases) {
        edit([&](AppConfig& config) { config.capture.saveDirectory = c.stored; });
        EXPECT_EQ(fakes.capture->hooks.defaultSaveDirectory(), c.folder) << c.stored.toStdString();
    }
    // The menu release asks the tracker with 0.5 s and 0.25 s.
    bool released = false;
    fakes.capture->hooks.releaseMenuInput([&](bool r) { released = r; });
    EXPECT_TRUE(released);
    EXPECT_TRUE(log().has(QStringLiteral("activeMenus.release(0.5,0.25)")));
    // A vanished delegate gives no folder and releases nothing.
    auto hooks = fakes.capture->hooks;
    delegate.reset();
    EXPECT_EQ(hooks.defaultSaveDirectory(), std::nullopt);
    released = true;
    hooks.releaseMenuInput([&](bool r) { released = r; });
    EXPECT_FALSE(released);
}

TEST_F(AppDelegateTest, ConfigurationChangesFanOutInOrderAfterTheCurrentValue)
{
    launch();
    advance(0.2);
    log().calls.clear();
    edit([](AppConfig& c) { c.update.automatic = false; });
    const QStringList expected{QStringLiteral("clipboard.applyConfig"), QStringLiteral("fileSearch.applyConfig"),
                               QStringLiteral("windowSnapper.applyConfig"), QStringLiteral("cursor.set(1,force=0)"),
                               QStringLiteral("updater.setAutomatic(0)")};
    EXPECT_EQ(log().calls, expected);
}

TEST_F(AppDelegateTest, ASwitchOfApplicationAndACopyShortcutAskTheWatcherWhileTheHistoryIsOn)
{
    launch();
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        edit([&](AppConfig& c) { c.clipboard.enabled = enabled; });
        log().calls.clear();
        FrontAppTracker::shared().onApplicationWillSwitch(QStringLiteral("com.apple.TextEdit"));
        delegate->eventTaps()->keyboard().onCopyOrCut();
        const QStringList expected = enabled ? QStringList{"watcher.check(com.apple.TextEdit)", "watcher.scheduleQuickCheck"}
                                             : QStringList{};
        EXPECT_EQ(log().calls, expected);
    }
    // A watcher that does not run is not asked.
    edit([&](AppConfig& c) { c.clipboard.enabled = true; });
    fakes.clipboard->watching = false;
    log().calls.clear();
    FrontAppTracker::shared().onApplicationWillSwitch(std::nullopt);
    EXPECT_TRUE(log().calls.isEmpty());
}

// --- Commands ---

TEST_F(AppDelegateTest, CommandsReachTheirControllers)
{
    launch();
    log().calls.clear();

    // The history command toggles the panel.
    delegate->run(SystemCommand::clipboardHistory());
    delegate->run(SystemCommand::clipboardHistory());
    delegate->run(SystemCommand::clipboardHistory());
    EXPECT_EQ(log().calls, (QStringList{"clipboard.show", "clipboard.close", "clipboard.show"}));

    // Inside a visible search panel it opens embedded there.
    log().calls.clear();
    fakes.clipboard->visible = false;
    fakes.fileSearch->loaded = fakes.fileSearch->visible = true;
    delegate->run(SystemCommand::clipboardHistory());
    EXPECT_EQ(log().calls, QStringList{"clipboard.show(in search)"});
    EXPECT_EQ(fakes.clipboard->shownIn, fakes.fileSearch->embedding);

    // File search closes the clipboard panel open over it (the keyboard goes back to the search)
    // and hides one open on its own.
    log().calls.clear();
    delegate->run(SystemCommand::fileSearch());
    EXPECT_EQ(log().calls, (QStringList{"clipboard.close", "fileSearch.summon"}));
    log().calls.clear();
    fakes.clipboard->visible = false;
    delegate->run(SystemCommand::fileSearch());
    EXPECT_EQ(log().calls, (QStringList{"clipboard.hide", "fileSearch.summon"}));

    // The scrolling-capture commands make the capture controller and do nothing else.
    log().calls.clear();
    delegate->run(SystemCommand::finishScrollingCapture());
    delegate->run(SystemCommand::cancelScrollingCapture());
    EXPECT_EQ(log().calls, QStringList{"capture.made"});
    fakes.capture->running = true;
    delegate->run(SystemCommand::finishScrollingCapture());
    delegate->run(SystemCommand::cancelScrollingCapture());
    EXPECT_EQ(log().calls, (QStringList{"capture.made", "capture.scrolling.requestFinish", "capture.cancel"}));

    // A capture from the shortcut and from the menu.
    log().calls.clear();
    delegate->run(SystemCommand::capture(CaptureMode::text));
    fakes.statusMenu->callbacks.capture(CaptureMode::image);
    EXPECT_EQ(log().calls, (QStringList{"capture.start(text,fromMenu=0)", "capture.start(image,fromMenu=1)"}));

    // The rest, one each.
    log().calls.clear();
    delegate->run(SystemCommand::window(WindowShortcut::stretchVertically()));
    delegate->run(SystemCommand::showDesktop());
    delegate->run(SystemCommand::lockScreen());
    delegate->run(SystemCommand::spotlight());
    delegate->run(SystemCommand::switchInputSource());
    delegate->run(SystemCommand::missionControl());
    delegate->run(SystemCommand::pastePlainText());
    EXPECT_EQ(log().calls, (QStringList{"windowSnapper.handle", "system.showDesktop", "system.lockScreen", "system.openSpotlight",
                                        "system.switchInputSource", "system.missionControl", "clipboard.pastePlainTextNow"}));

    // The Finder command opens the home folder.
    delegate->run(SystemCommand::openFinder());
    ASSERT_FALSE(sim->simWorkspace().openedURLs().isEmpty());
    EXPECT_EQ(sim->simWorkspace().openedURLs().last(), QUrl::fromLocalFile(QDir::homePath() + QLatin1Char('/')));
}

TEST_F(AppDelegateTest, MenuEntriesPairingReopenAndTheFileSearchNotification)
{
    launch();
    log().calls.clear();
    fakes.statusMenu->callbacks.openSettings();
    fakes.statusMenu->callbacks.openPerformance();
    fakes.statusMenu->callbacks.openClipboard();
    fakes.clipboard->sharing.onIncomingPairing();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen({QStringLiteral("Tovrane")}));
    EXPECT_EQ(log().calls, (QStringList{"settings.show(current)", "settings.show(performance)", "clipboard.show",
                                        "settings.show(clipboard)", "settings.show(current)"}));

    // The window opens where the pointer is (screen coordinates, origin at the bottom left).
    sim->simPointer().moveTo(Point{300, 200});
    delegate->applicationShouldHandleReopen();
    ASSERT_TRUE(fakes.settings->lastPoint);
    EXPECT_EQ(*fakes.settings->lastPoint, AppDelegate::mouseLocation());

    log().calls.clear();
    sim->services().service<NotificationCenter>()->post(NotificationCenter::openFileSearch);
    settle();
    EXPECT_EQ(log().calls, (QStringList{"clipboard.hide", "fileSearch.show"}));
}

TEST_F(AppDelegateTest, ALaterLaunchWithACommandsSwitchCarriesTheCommandOutInsteadOfOpeningTheSettings)
{
    launch();
    const struct {
        const char* argument;
        const char* call;
    } cases[] = {
        {"--clipboard-history", "clipboard.show"},
        {"--paste-plain-text", "clipboard.pastePlainTextNow"},
        {"--file-search", "fileSearch.summon"},
        {"--capture", "capture.start(image,fromMenu=0)"},
        {"--capture-text", "capture.start(text,fromMenu=0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        log().calls.clear();
        EXPECT_TRUE(
            delegate->applicationShouldHandleReopen({QStringLiteral("/usr/bin/Tovrane"), QString::fromLatin1(c.argument)}));
        settle();
        EXPECT_TRUE(log().calls.contains(QString::fromLatin1(c.call))) << log().calls.join(u',').toStdString();
        EXPECT_TRUE(log().starting(QStringLiteral("settings.show")).isEmpty());
    }
    // A switch that names no command, and a command's name as the value of nothing, open the settings.
    log().calls.clear();
    delegate->applicationShouldHandleReopen({QStringLiteral("Tovrane"), QStringLiteral("clipboard-history")});
    EXPECT_EQ(log().starting(QStringLiteral("settings.show")), QStringList{"settings.show(current)"});
}

TEST_F(AppDelegateTest, AFoundUpdateShowsTheWindowUnlessItIsOpen)
{
    launch();
    fakes.updates->onFound(true);
    fakes.updates->windowVisible = true;
    fakes.updates->onFound(false);
    EXPECT_EQ(log().starting(QStringLiteral("updateWindow")), QStringList{"updateWindow.show(1)"});
}

// --- Timers and lifecycle ---

TEST_F(AppDelegateTest, WithInputMonitoringMissingThePollRunsEverySecondForTwoMinutesThenEveryFifteen)
{
    sim->simPermissions().setInputMonitoring(false);
    launch();
    EXPECT_EQ(interval(), 1);
    advanceStepwise(118);
    EXPECT_EQ(interval(), 1);
    advanceStepwise(3);
    EXPECT_EQ(interval(), 15);
    // The settings window brings it back to every second.
    fakes.settings->setVisible(true);
    EXPECT_EQ(interval(), 1);
    fakes.settings->setVisible(false);
    EXPECT_EQ(interval(), 15);
    EXPECT_EQ(delegate->permissionTimer()->tolerance(), seconds(3));
}

TEST_F(AppDelegateTest, PasteboardNotAllowedPollsEveryMinuteOrEverySecondWithTheWindowOpen)
{
    sim->simPermissions().setOperatingSystemVersion({15, 4, 0});
    sim->simPermissions().setPasteboardAccessBehavior(SystemPermissions::pasteboardAsk);
    launch();
    EXPECT_TRUE(log().has(QStringLiteral("settings.show(general)")));
    EXPECT_EQ(sim->simPermissions().state().accessibilityPrompts, 0);
    EXPECT_EQ(interval(), 60);
    EXPECT_EQ(delegate->permissionTimer()->tolerance(), seconds(15));
    const HostTimer* before = delegate->permissionTimer();
    delegate->schedulePermissionTimer();
    EXPECT_EQ(delegate->permissionTimer(), before);  // an unchanged interval keeps the timer
    fakes.settings->setVisible(true);
    EXPECT_EQ(interval(), 1);
    EXPECT_EQ(delegate->permissionTimer()->tolerance(), seconds(0.2));
    // With the history off the pasteboard is in order.
    edit([](AppConfig& c) { c.clipboard.enabled = false; });
    EXPECT_EQ(interval(), 60);
}

TEST_F(AppDelegateTest, AnActiveGuidePollsEverySecond)
{
    launch();
    EXPECT_EQ(interval(), 60);
    PermissionGuide::shared().queue = {PermissionKind::pasteboard};
    delegate->schedulePermissionTimer();
    EXPECT_EQ(interval(), 1);
    PermissionGuide::shared().queue.clear();
    delegate->schedulePermissionTimer();
    EXPECT_EQ(interval(), 60);
}

TEST_F(AppDelegateTest, LockingRemovesBothTimersAndUnlockingPollsAtOnce)
{
    connectMouse();
    launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate->state().mice.value().empty(); }));
    ASSERT_NE(delegate->permissionTimer(), nullptr);
    ASSERT_NE(delegate->maintenanceTimer(), nullptr);
    sim->simSystemEvents().post(SystemEvent::screenIsLocked);
    settle();
    EXPECT_EQ(delegate->permissionTimer(), nullptr);
    EXPECT_EQ(delegate->maintenanceTimer(), nullptr);
    // While locked nothing polls.
    sim->simPermissions().setInputMonitoring(false);
    advance(300);
    EXPECT_TRUE(delegate->state().inputMonitoringGranted.value());
    sim->simSystemEvents().post(SystemEvent::screenIsUnlocked);
    settle();
    EXPECT_FALSE(delegate->state().inputMonitoringGranted.value());
    EXPECT_EQ(interval(), 15);  // long after launch, a permission missing
    EXPECT_NE(delegate->maintenanceTimer(), nullptr);
}

TEST_F(AppDelegateTest, GrantingAccessibilityWhereItCoversInputMonitoringStartsTheGuideExceptInTheGuidedTest)
{
    for (bool guided : {false, true}) {
        SCOPED_TRACE(guided);
        delegate.reset();
        SimHost::Scope host;
        DelegateFakes local;
        host->simPermissions().setOperatingSystemVersion({27, 0, 0});
        host->simPermissions().setAccessibility(false);
        host->simPermissions().setInputMonitoring(false);
        ProcessArguments::set(guided ? QStringList{"Tovrane", "--guide-test"} : QStringList{"Tovrane"});
        AppDelegate d(local.services());
        d.applicationDidFinishLaunching();
        host->simPermissions().setAccessibility(true);
        d.pollPermissions();
        EXPECT_EQ(PermissionGuide::shared().state == &d.state(), !guided);
        PermissionGuide::shared().stop();
    }
}

TEST_F(AppDelegateTest, ThePermissionSummaryIsLoggedOnlyWhenItChanges)
{
    launch();
    const int lines = logs.count(QStringLiteral("权限状态："));
    EXPECT_EQ(
        logs.count(QStringLiteral("权限状态：辅助功能=true 输入监控=true 读取剪贴板=allowed 完全磁盘访问=true 事件拦截=true")),
        1);
    delegate->pollPermissions();
    delegate->pollPermissions();
    EXPECT_EQ(logs.count(QStringLiteral("权限状态：")), lines);
    sim->simPermissions().setInputMonitoring(false);
    delegate->pollPermissions();
    delegate->pollPermissions();
    EXPECT_EQ(logs.count(QStringLiteral("权限状态：")), lines + 1);
    EXPECT_EQ(logs.count(QStringLiteral("输入监控=false")), 1);
}

// A Linux desktop has no Full Disk Access switch: the summary does not name one.
TEST_F(AppDelegateTest, ThePermissionSummaryOnALinuxDesktopNamesNoFullDiskAccess)
{
    sim->useDesktopPlaces(std::make_unique<FakeLinuxDesktopPlaces>(QStringLiteral("PCManFM"), std::nullopt));
    launch();
    EXPECT_EQ(logs.count(QStringLiteral("权限状态：辅助功能=true 输入监控=true 读取剪贴板=allowed 事件拦截=true")), 1);
    EXPECT_EQ(logs.count(QStringLiteral("完全磁盘访问")), 0);
}

TEST_F(AppDelegateTest, ATapThatFailsToStartIsRetriedOnEveryFifthPoll)
{
    sim->events().setTapCreationFails(true);
    launch();
    EXPECT_FALSE(delegate->state().eventTapRunning.value());
    EXPECT_EQ(interval(), 1);
    sim->events().setTapCreationFails(false);
    for (int poll = 1; poll <= 4; ++poll) {
        advance(1);
        EXPECT_FALSE(delegate->state().eventTapRunning.value()) << poll;
        EXPECT_EQ(delegate->tapRetryTicks(), poll);
    }
    advance(1);
    EXPECT_TRUE(delegate->state().eventTapRunning.value());
    EXPECT_EQ(delegate->tapRetryTicks(), 0);
}

// Where the system guards no permission (Linux) nothing is polled for at rest; a tap that failed
// to start is still retried, and the poll ends once it runs.
TEST_F(AppDelegateTest, WhereNoGrantCanChangeNothingPollsOnceTheTapRuns)
{
    sim->simPermissions().setUserCanChange(false);
    sim->events().setTapCreationFails(true);
    launch();
    EXPECT_EQ(interval(), 1);
    sim->events().setTapCreationFails(false);
    advance(5);
    EXPECT_TRUE(delegate->state().eventTapRunning.value());
    EXPECT_EQ(delegate->permissionTimer(), nullptr);
    advance(300);
    EXPECT_EQ(delegate->permissionTimer(), nullptr);
}

TEST_F(AppDelegateTest, NoMaintenanceTimerWithoutAMouseOrAStoredCursorSize)
{
    launch();
    EXPECT_EQ(delegate->maintenanceTimer(), nullptr);
    edit([](AppConfig& c) { c.mouse.cursorScale = 2.0; });
    // Not written (the fake refuses): the request stays and needs the timer.
    fakes.cursor->writeSucceeds = false;
    edit([](AppConfig& c) { c.mouse.cursorScale = 2.5; });
    EXPECT_NE(delegate->maintenanceTimer(), nullptr);
}

TEST_F(AppDelegateTest, SleepAndWakeReachTheSharingServiceAndThePointerFollowsTwoSecondsAfterWake)
{
    launch();
    advance(0.2);
    for (bool sharing : {false, true}) {
        SCOPED_TRACE(sharing);
        fakes.clipboard->sharing.running = sharing;
        log().calls.clear();
        sim->simSystemEvents().post(SystemEvent::willSleep);
        settle();
        EXPECT_EQ(delegate->permissionTimer(), nullptr);
        EXPECT_EQ(log().calls, QStringList{"sync.handleWillSleep"});
        sim->simSystemEvents().post(SystemEvent::didWake);
        settle();
        QStringList expected{"sync.handleWillSleep", "sync.asleep=0"};
        if (sharing)
            expected << "sync.discovery.start"
                     << "sync.startMaintenanceLoop"
                     << "sync.connectConfiguredPeers";
        EXPECT_EQ(log().starting(QStringLiteral("sync.")), expected);
        EXPECT_NE(delegate->permissionTimer(), nullptr);
        const int applied = log().count(QStringLiteral("pointer.apply"));
        const int cursorCalls = log().starting(QStringLiteral("cursor.set")).size();
        advance(1.9);
        EXPECT_EQ(log().starting(QStringLiteral("cursor.set")).size(), cursorCalls);
        advance(0.1);
        EXPECT_EQ(log().starting(QStringLiteral("cursor.set")).size(), cursorCalls + 1);
        advance(0.2);
        EXPECT_EQ(log().count(QStringLiteral("pointer.apply")), applied + 1);
    }
}

// --- Pointer and devices ---

TEST_F(AppDelegateTest, ABurstOfChangesAppliesThePointerOnceWithTheLastConfiguration)
{
    launch();
    advance(0.2);
    fakes.pointer->applied.clear();
    for (double speed : {0.3, 0.5, 0.7}) {
        edit([&](AppConfig& c) { c.mouse.defaults.pointerSpeed = speed; });
        advance(0.05);
    }
    advance(0.2);
    ASSERT_EQ(fakes.pointer->applied.size(), 1u);
    EXPECT_EQ(fakes.pointer->applied[0].defaults.pointerSpeed, 0.7);
}

TEST_F(AppDelegateTest, AnAcceptedCursorSizeIsWrittenOnceAndRemovedFromTheConfiguration)
{
    connectMouse();
    launch();
    log().calls.clear();
    edit([](AppConfig& c) { c.mouse.cursorScale = 2.5; });
    EXPECT_EQ(log().count(QStringLiteral("cursor.setSystemScale(2.5)")), 1);
    EXPECT_FALSE(ConfigStore::shared().config().mouse.cursorScale.has_value());
    log().calls.clear();
    advance(120);
    EXPECT_FALSE(log().has(QStringLiteral("cursor.setSystemScale(2.5)")));
    EXPECT_FALSE(log().has(QStringLiteral("cursor.set(2.5,force=1)")));
}

TEST_F(AppDelegateTest, ARefusedCursorSizeStaysAndIsForcedOnEveryMaintenanceTick)
{
    fakes.cursor->writeSucceeds = false;
    launch();
    edit([](AppConfig& c) { c.mouse.cursorScale = 2.5; });
    EXPECT_EQ(ConfigStore::shared().config().mouse.cursorScale, 2.5);
    EXPECT_EQ(log().count(QStringLiteral("cursor.setSystemScale(2.5)")), 1);
    ASSERT_NE(delegate->maintenanceTimer(), nullptr);
    advance(0.2);  // the change's own debounced application
    log().calls.clear();
    advance(120);
    advance(120);
    EXPECT_EQ(log().count(QStringLiteral("cursor.set(2.5,force=1)")), 2);
    EXPECT_FALSE(log().has(QStringLiteral("cursor.setSystemScale(2.5)")));  // not retried while denied
    // No mouse: the tick applies no acceleration.
    EXPECT_FALSE(log().has(QStringLiteral("pointer.apply")));
}

TEST_F(AppDelegateTest, TheMaintenanceTickAppliesTheAccelerationAtOnceWithAMouse)
{
    connectMouse();
    launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate->state().mice.value().empty(); }));
    advance(1.2);
    log().calls.clear();
    advance(120 - 1.2);
    EXPECT_EQ(log().count(QStringLiteral("pointer.apply")), 1);  // no debounce on the tick
}

TEST_F(AppDelegateTest, TheSystemCursorSizeIsReadClamped)
{
    launch();
    auto& domains = sim->simPreferences();
    const struct {
        std::optional<Json> stored;
        double published;
    } cases[] = {
        {Json(7), 4.0}, {Json(2.5), 2.5}, {Json(0.2), 1.0}, {std::nullopt, 1.0}, {Json("2"), 1.0},
    };
    for (const auto& c : cases) {
        domains.setStored(QStringLiteral("com.apple.universalaccess"), QStringLiteral("mouseDriverCursorSize"), c.stored);
        delegate->applyPointer(false);
        EXPECT_EQ(delegate->state().systemCursorScale.value(), c.published);
    }
}

TEST_F(AppDelegateTest, KeyboardsAreListedOnceTheyTypedOrHaveALearnedLayout)
{
    sim->devices().connect(SimInputDevices::Device{1, 6, QStringLiteral("Quiet Keyboard"), 5, 5});
    const auto busy = sim->devices().connect(SimInputDevices::Device{1, 6, QStringLiteral("Busy Keyboard"), 6, 6});
    launch();
    // The monitor reports from the tap's thread.
    ASSERT_TRUE(waitUntil([&] { return delegate->knownKeyboards().first.size() == 2; }));
    EXPECT_TRUE(delegate->state().keyboards.value().empty());
    sim->devices().input(busy, 7, 4);
    ASSERT_TRUE(waitUntil([&] { return delegate->state().keyboards.value().size() == 1; }));
    EXPECT_EQ(delegate->state().keyboards.value()[0].name, QStringLiteral("Busy Keyboard"));

    const InputDevice quiet{QStringLiteral("5:5:Quiet Keyboard"), QStringLiteral("Quiet Keyboard"), 5, 5};
    delegate->layoutLearned(quiet, KeyboardLayoutKind::mac);
    EXPECT_EQ(delegate->state().keyboards.value().size(), 2u);
    EXPECT_EQ(ConfigStore::shared().config().keyboard.layouts.at(quiet.key), KeyboardLayoutKind::mac);
    EXPECT_EQ(logs.count(QStringLiteral("键盘模式：Quiet Keyboard → mac")), 1);

    delegate->layoutLearned(std::nullopt, KeyboardLayoutKind::mac);
    EXPECT_EQ(ConfigStore::shared().config().keyboard.layout, KeyboardLayoutKind::mac);
    EXPECT_EQ(logs.count(QStringLiteral("键盘模式：默认 → mac")), 1);
}

// --- Termination ---

TEST_F(AppDelegateTest, TerminationSavesTheHistoryFirstAndStopsEverythingInOrder)
{
    launch();
    fakes.clipboard->toastLoaded = true;
    bool tapRunningAtSave = false;
    fakes.clipboard->onSave = [&] { tapRunningAtSave = delegate->eventTaps()->isRunning(); };
    log().calls.clear();
    delegate->applicationWillTerminate();
    const QStringList expected{"store.saveScheduled=0",
                               "store.enqueueSave(sync=1)",
                               "performance.stop",
                               "pointer.restore",
                               "cursor.set(1,force=0)",
                               "fileIndex.prepareForQuit",
                               "contentIndex.prepareForQuit",
                               "extractor.terminateAllHelpers",
                               "fileToast.hide",
                               "sync.stop",
                               "cleanDragCache"};
    EXPECT_EQ(log().calls, expected);
    EXPECT_TRUE(tapRunningAtSave);
    EXPECT_FALSE(delegate->eventTaps()->isRunning());
    EXPECT_EQ(delegate->permissionTimer(), nullptr);
    // Once only.
    delegate->applicationWillTerminate();
    EXPECT_EQ(log().calls, expected);
}

TEST_F(AppDelegateTest, AFailedFinalSaveIsLoggedAsAnError)
{
    launch();
    fakes.clipboard->saveSucceeds = false;
    delegate->applicationWillTerminate();
    EXPECT_EQ(logs.count(QStringLiteral("退出时保存剪贴板历史失败")), 1);
}

TEST_F(AppDelegateTest, SigtermGivesTheSameShutdownAsTheTerminateRequest)
{
    QStringList sequences[2];
    for (int viaSignal : {0, 1}) {
        delegate.reset();
        SimHost::Scope host;
        DelegateFakes local;
        ProcessArguments::set({QStringLiteral("Tovrane")});
        AppDelegate d(local.services());
        d.applicationDidFinishLaunching();
        auto subscription = host->simApplication().addTerminateObserver([&] { d.applicationWillTerminate(); });
        local.log.calls.clear();
        if (viaSignal)
            ::raise(SIGTERM);
        else
            host->simApplication().terminate();
        settle();
        EXPECT_EQ(host->simApplication().terminateRequests(), 1);
        sequences[viaSignal] = local.log.calls;
    }
    EXPECT_EQ(sequences[1], sequences[0]);
    EXPECT_EQ(sequences[1].mid(0, 2), (QStringList{"store.saveScheduled=0", "store.enqueueSave(sync=1)"}));
}

TEST_F(AppDelegateTest, ASelfTestRunSavesNothingAndRemovesItsThrowAwayFolder)
{
    launch({QStringLiteral("--self-test")});
    const QString folder = *delegate->selfTestHistoryFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile(QDir(folder).filePath(QStringLiteral("history.json"))).open(QIODevice::WriteOnly);
    delegate->applicationWillTerminate();
    EXPECT_FALSE(log().has(QStringLiteral("store.enqueueSave(sync=1)")));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(AppDelegateTest, ALinkPutInPlaceOfTheThrowAwayFolderIsNotFollowed)
{
    TempFolder elsewhere;
    QFile keep(elsewhere.file(QStringLiteral("keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    launch({QStringLiteral("--self-test")});
    const QString folder = *delegate->selfTestHistoryFolder();
    QDir().rmdir(folder);
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    delegate->applicationWillTerminate();
    EXPECT_TRUE(QFile::exists(elsewhere.file(QStringLiteral("keep.txt"))));
    QFile::remove(folder);
}

TEST_F(AppDelegateTest, ASelfTestRunNeverStartsSharingEvenWhenTheServiceRuns)
{
    launch({QStringLiteral("--self-test")});
    fakes.clipboard->sharing.running = true;
    log().calls.clear();
    sim->simSystemEvents().post(SystemEvent::willSleep);
    settle();
    sim->simSystemEvents().post(SystemEvent::didWake);
    settle();
    for (const char* call : {"sync.discovery.start", "sync.startMaintenanceLoop", "sync.connectConfiguredPeers"})
        EXPECT_FALSE(log().has(QString::fromUtf8(call))) << call;
}

TEST_F(AppDelegateTest, TheRunRemovesItsHistoryFolderOnlyWhileItIsStillOurs)
{
    launch({QStringLiteral("--self-test")});
    ASSERT_TRUE(fakes.selfTestSetup && fakes.selfTestSetup->removeHistoryFolder);
    const QString folder = *delegate->selfTestHistoryFolder();

    // A link in its place: nothing behind it is touched, the link stays.
    TempFolder elsewhere;
    QFile keep(elsewhere.file(QStringLiteral("keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    QDir().rmdir(folder);
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    fakes.selfTestSetup->removeHistoryFolder();
    EXPECT_TRUE(QFile::exists(elsewhere.file(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(QFileInfo(folder).isSymLink());
    QFile::remove(folder);

    // The real folder, private to us: gone with its files, and the clipboard is still there.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile(QDir(folder).filePath(QStringLiteral("history.json"))).open(QIODevice::WriteOnly);
    fakes.selfTestSetup->removeHistoryFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The self-test's keys reach its own window through the program's running tap and keyboard
// engine: on a Windows keyboard Control-A arrives as ⌘A, and the view selects everything.
TEST_F(AppDelegateTest, TheSelfTestsKeysReachItsWindowThroughTheRunningTapAndEngines)
{
    ConfigStore::shared().editConfig([](AppConfig& c) { c.keyboard.layout = KeyboardLayoutKind::windows; });
    launch();
    ASSERT_TRUE(delegate->eventTaps());
    sim->deliverToOwnWindows(true);
    SelfTest::Setup setup;
    setup.layout = KeyboardLayoutKind::windows;
    setup.config = ConfigStore::shared().config();
    setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test-keyboard")};
    auto test = std::make_unique<SelfTest>(std::move(setup));
    test->setUpWindow();
    bool focused = false;
    test->ensureFocus([&](bool f) { focused = f; });
    auto pump = [&](double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.005) {
            sim->clock().advance(std::min(0.005, left));
            sim->events().settle();
            settle();
        }
    };
    pump(0.2);
    ASSERT_TRUE(focused);

    bool set = false;
    test->setText(QStringLiteral("hello world"), 3, [&] { set = true; });
    pump(0.1);
    ASSERT_TRUE(set);
    test->press(0, {SelfTest::Mod::ctrl}, 20, [] {});
    pump(0.2);
    ASSERT_TRUE(waitUntil([&] {
        sim->events().settle();
        return !test->keyLog().empty();
    }));
    EXPECT_EQ(test->keyLog().front(), (SelfTest::KeyLogEntry{0, 0x100000}));
    EXPECT_EQ(test->textView()->textCursor().selectionStart(), 0);
    EXPECT_EQ(test->textView()->textCursor().selectionEnd(), 11);
    test.reset();
    sim->deliverToOwnWindows(false);
}
