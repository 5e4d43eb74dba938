#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "App/MainMenu.h"
#include "App/PermissionGuide.h"
#include "App/ProcessArguments.h"
#include "App/SessionNotice.h"
#include "App/TerminationSignals.h"
#include "App/TestRuns.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "EventTap/EventTapService.h"
#include "Keyboard/CommandLineActions.h"
#include "Platform/DesktopShortcuts.h"
#include "Keyboard/KeyboardEngine.h"
#include "Mouse/MouseEngine.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Permissions.h"
#include "Platform/Pointer.h"
#include "Platform/SessionAbilities.h"
#include "Platform/UserDefaults.h"
#include "Shared/CaptureClipboard.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Text.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QDir>
#include <QPointer>
#include <QUuid>

AppDelegate::AppDelegate(DelegateServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_configStore(ConfigStore::shared()),
      m_environment(FrontAppTracker::shared()), m_state(std::make_unique<AppState>()), m_pointer(m_services.pointer),
      m_cursor(m_services.cursor), m_launchedAt(toSeconds(currentScheduler().uptime()))
{
    // A self-test run changes settings for a moment: the engines follow, the user's stay as stored.
    if (SelfTest::isRequested()) m_configStore.setSaving(false);
}

AppDelegate::~AppDelegate()
{
    // Nothing of ours may be called once we are gone.
    m_environment.onApplicationWillSwitch = nullptr;
    if (PermissionGuide::shared().onActiveChanged) PermissionGuide::shared().onActiveChanged = nullptr;
    m_permissionTimer.reset();
    m_maintenanceTimer.reset();
    m_subscriptions.clear();
    m_workspaceObservers.clear();
    m_appObservers.clear();
    if (m_eventTaps) m_eventTaps->stop();
}

Point AppDelegate::mouseLocation()
{
    const Point at = Pointer::current().location();
    return ScreenGeometry::appKitRect(Rect(at, Size{0, 0})).origin;
}

DelegateServices::Clipboard& AppDelegate::clipboard()
{
    if (!m_clipboard) {
        std::optional<QString> directory;
        if (SelfTest::isRequested()) {
            // A throw-away history for the run, in a temporary folder only this user can read.
            const std::optional<QString> temporary = PrivateTemporary::folder();
            if (temporary) {
                const QString name = QStringLiteral("Tovrane自测剪贴板-")
                                     + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                directory = QDir(*temporary).filePath(name);
            } else {
                Log::app().error(QStringLiteral("没有可用的临时文件夹，自测的剪贴板历史只保存在内存里"));
                directory = QString();
            }
            m_selfTestFolder = directory;
        }
        m_clipboard = m_services.makeClipboard(directory);
    }
    return *m_clipboard;
}

DelegateServices::FileSearch& AppDelegate::fileSearch()
{
    if (!m_fileSearch) m_fileSearch = m_services.makeFileSearch();
    return *m_fileSearch;
}

DelegateServices::WindowSnapping& AppDelegate::windowSnapper()
{
    if (!m_windowSnapper) m_windowSnapper = m_services.makeWindowSnapper();
    return *m_windowSnapper;
}

DelegateServices::Capture& AppDelegate::screenCapture()
{
    if (!m_screenCapture) {
        DelegateServices::CaptureHooks hooks;
        hooks.releaseMenuInput = [self = QPointer<AppDelegate>(this)](std::function<void(bool)> done) {
            if (!self || !self->m_activeMenus) {
                done(false);
                return;
            }
            self->m_activeMenus->releaseInputForCapture(0.5, 0.25, std::move(done));
        };
        hooks.defaultSaveDirectory = [self = QPointer<AppDelegate>(this)]() -> std::optional<QString> {
            if (!self) return std::nullopt;
            const QString path = Text::trimmingWhitespaceAndNewlines(self->m_configStore.config().capture.saveDirectory);
            if (path.isEmpty()) return std::nullopt;
            return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        };
        m_screenCapture = m_services.makeCapture(std::move(hooks));
    }
    return *m_screenCapture;
}

void AppDelegate::showSettings(std::optional<SettingsTab> tab)
{
    if (m_settingsWindow) m_settingsWindow->show(tab, mouseLocation());
}

void AppDelegate::applicationDidFinishLaunching()
{
    // 1–4
    handleTerminationSignal();
    if (m_services.restoreCapsLockLeftovers) m_services.restoreCapsLockLeftovers(UserDefaults::current());
    if (m_services.cleanDragCache) m_services.cleanDragCache();
    MainMenu::install();

    // 5: a copy made just before the user switched away belongs to the application being left.
    m_environment.onApplicationWillSwitch = [self = QPointer<AppDelegate>(this)](const std::optional<QString>& previous) {
        if (!self) return;
        if (self->m_configStore.config().clipboard.enabled && self->clipboard().watcherRunning())
            self->clipboard().check(previous);
        CaptureClipboard::general().tracker->refreshIfNeeded();
    };
    m_environment.start();

    // 6–7
    auto onCommand = [self = QPointer<AppDelegate>(this)](const SystemCommand& command) {
        if (self) self->run(command);
    };
    auto keyboard = std::make_unique<KeyboardEngine>(m_configStore.snapshot(), m_environment, onCommand);
    KeyboardEngine* keyboardEngine = keyboard.get();
    Locked<AppConfig> snapshot = m_configStore.snapshot();
    auto keyboardLayout = [keyboardEngine, snapshot]() {
        const std::optional<InputDevice> device = keyboardEngine->devices->activeDevice();
        return snapshot.withLock([&](const AppConfig& config) { return config.keyboard.layoutFor(device); });
    };
    auto mouse = std::make_unique<MouseEngine>(m_configStore.snapshot(), m_environment, keyboardLayout, onCommand);

    // 8–11
    keyboard->devices->onDevicesChanged = [self = QPointer<AppDelegate>(this)](const std::vector<InputDevice>& devices,
                                                                               const std::set<QString>& seen) {
        if (!self) return;
        self->m_knownKeyboards = {devices, seen};
        self->updateKeyboardList();
    };
    keyboard->onLayoutLearned = [self = QPointer<AppDelegate>(this)](const std::optional<InputDevice>& device,
                                                                     KeyboardLayoutKind layout) {
        if (self) self->layoutLearned(device, layout);
    };
    keyboard->onCopyOrCut = weakly([](AppDelegate& self) {
        if (self.m_configStore.config().clipboard.enabled) self.clipboard().scheduleQuickCheck();
    });
    mouse->devices->onDevicesChanged = [self = QPointer<AppDelegate>(this)](const std::vector<InputDevice>& devices,
                                                                            const std::set<QString>&) {
        if (!self) return;
        self->m_state->mice.set(devices);
        self->scheduleMaintenanceTimer();
        MainQueue::after(seconds(1.0), self->weakly([](AppDelegate& d) { d.applyPointer(false); }), currentScheduler());
    };

    // 12
    m_eventTaps = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
    m_eventTaps->onStateChanged = [self = QPointer<AppDelegate>(this)](bool running) {
        if (!self || self->m_state->eventTapRunning.value() == running) return;
        self->m_state->eventTapRunning.set(running);
        self->logPermissionsIfChanged();
        self->schedulePermissionTimer();
    };

    // 13–18
    m_settingsWindow = m_services.makeSettingsWindow(*m_state, clipboard());
    m_settingsWindow->onVisibilityChanged = [self = QPointer<AppDelegate>(this)](bool) {
        if (self) self->schedulePermissionTimer();
    };
    clipboard().sync().onIncomingPairing = weakly([](AppDelegate& self) { self.showSettings(SettingsTab::clipboard); });
    m_activeMenus = m_services.makeActiveMenus();
    DelegateServices::StatusMenuCallbacks callbacks;
    callbacks.openSettings = weakly([](AppDelegate& self) {
        self.pollPermissions();
        self.schedulePermissionTimer();
        self.showSettings(std::nullopt);
    });
    callbacks.openPerformance = weakly([](AppDelegate& self) {
        self.pollPermissions();
        self.schedulePermissionTimer();
        self.showSettings(SettingsTab::performance);
    });
    callbacks.openClipboard = weakly([](AppDelegate& self) { self.showClipboard(); });
    callbacks.capture = [self = QPointer<AppDelegate>(this)](CaptureMode mode) {
        if (self) self->screenCapture().start(mode, true);
    };
    m_statusMenu = m_services.makeStatusMenu(*m_state, clipboard(), *m_activeMenus, std::move(callbacks));
    m_services.updates->onFound = [updates = std::weak_ptr<DelegateServices::Updates>(m_services.updates)](bool activate) {
        const auto u = updates.lock();
        if (!u || u->updateWindowVisible()) return;
        u->showUpdateWindow(activate, mouseLocation());
    };
    PermissionGuide::shared().onActiveChanged = weakly([](AppDelegate& self) { self.schedulePermissionTimer(); });

    // 19: later changes only, on the main queue (the store has the new value by then).
    auto first = std::make_shared<bool>(true);
    m_subscriptions.push_back(m_configStore.subscribe([self = QPointer<AppDelegate>(this), first](const AppConfig& value) {
        if (std::exchange(*first, false)) return;
        const bool automatic = value.update.automatic;
        MainQueue::async([self, automatic] {
            if (!self) return;
            self->clipboard().applyConfig();
            self->fileSearch().applyConfig();
            if (self->m_services.applyFileIndexConfig)
                self->m_services.applyFileIndexConfig(self->m_configStore.config().fileSearch);
            self->windowSnapper().applyConfig();
            if (self->m_eventTaps) self->m_eventTaps->claimCommands(self->m_configStore.config());
            self->applyPointer(false);
            self->m_services.updates->setAutomatic(automatic);
            self->schedulePermissionTimer();
            self->scheduleMaintenanceTimer();
        });
    }));

    // 20–21
    installLifecycleObservers();
    m_appObservers.push_back(HostServices::current().service<NotificationCenter>()->addObserver(
        NotificationCenter::openFileSearch, weakly([](AppDelegate& self) {
            self.clipboard().hide();
            self.fileSearch().show(mouseLocation());
        })));

    // 22–24
    clipboard().applyConfig();
    fileSearch().applyConfig();
    if (m_services.applyFileIndexConfig) m_services.applyFileIndexConfig(m_configStore.config().fileSearch);
    windowSnapper().applyConfig();
    m_eventTaps->claimCommands(m_configStore.config());
    m_services.updates->setAutomatic(m_configStore.config().update.automatic);
    schedulePermissionTimer();
    scheduleMaintenanceTimer();
    startEventTapsIfPossible();

    // What a session that limits the program lets it do: logged, and shown once per session kind.
    SessionNotice::atLaunch(*HostServices::current().service<SessionAbilities>(), UserDefaults::current(),
                            GuideTest::isRequested() || SelfTest::isRequested());
    if (!GuideTest::isRequested() && !SelfTest::isRequested()) bindDesktopShortcuts();

    // 25
    if (GuideTest::isRequested()) {
        m_isTestRun = true;
        m_testRun = m_services.makeGuideTest(weakly([](AppDelegate& self) { self.showSettings(SettingsTab::general); }), state());
        MainQueue::after(seconds(1.0), weakly([](AppDelegate& self) {
                             self.m_testRun->run([self = QPointer<AppDelegate>(&self)](int failures) {
                                 if (self) self->testRunFinished(failures);
                             });
                         }),
                         currentScheduler());
        return;
    }
    if (SelfTest::isRequested()) {
        m_isTestRun = true;
        m_eventTaps->keyboard().learningEnabled.write(false);
        m_pollingEnabled = true;
        schedulePermissionTimer();
        DelegateServices::SelfTestSetup setup;
        setup.config = m_configStore.config();
        setup.layout = setup.config.keyboard.layoutFor(m_eventTaps->keyboard().devices->activeDevice());
        setup.config.keyboard.layout = setup.layout;
        setup.clipboard = &clipboard();
        setup.windowSnapper = &windowSnapper();
        setup.fileSearch = &fileSearch();
        setup.updateConfig = [self = QPointer<AppDelegate>(this)](const std::function<void(AppConfig&)>& change) {
            if (!self) return;
            AppConfig config = self->m_configStore.config();
            change(config);
            self->m_configStore.setConfig(std::move(config));
        };
        setup.openSettings = [self = QPointer<AppDelegate>(this)](std::optional<SettingsTab> tab) {
            if (self) self->showSettings(tab);
        };
        setup.removeHistoryFolder = [self = QPointer<AppDelegate>(this)] {
            if (self) self->removeSelfTestHistory();
        };
        m_testRun = m_services.makeSelfTest(std::move(setup));
        MainQueue::after(seconds(1.5), weakly([](AppDelegate& self) {
                             self.m_testRun->run([self = QPointer<AppDelegate>(&self)](int failures) {
                                 if (self) self->testRunFinished(failures);
                             });
                         }),
                         currentScheduler());
        return;
    }

    m_services.updates->startInstallReport();
    const bool clipboardNeedsAttention = m_configStore.config().clipboard.enabled
                                         && m_state->pasteboardAccess.value() != PasteboardAccess::Status::allowed;
    if (m_state->allGood() && !clipboardNeedsAttention) {
        if (ProcessArguments::contains(QStringLiteral("--show-settings"))) showSettings(SettingsTab::general);
    } else {
        SystemPermissions& permissions = SystemPermissions::current();
        if (!m_state->accessibilityGranted.value()) permissions.isProcessTrusted(true);
        if (!m_state->inputMonitoringGranted.value()) permissions.requestListenEventAccess();
        showSettings(SettingsTab::general);
    }
    m_pollingEnabled = true;
    schedulePermissionTimer();
    m_maintenanceEnabled = true;
    scheduleMaintenanceTimer();
    // Started with a command's switch (a key the desktop binds to it): that command.
    if (const auto command = CommandLineActions::find(ProcessArguments::current())) {
        Log::app().notice(QStringLiteral("命令行要求：%1").arg(command->description()));
        run(*command);
    }
}

void AppDelegate::testRunFinished(int failures)
{
    m_testFailures = failures;
    ApplicationControl::current().terminate();
}

int AppDelegate::exitStatus() const
{
    if (!m_isTestRun) return 0;
    return m_testFailures == 0 ? 0 : 1;
}

bool AppDelegate::applicationShouldHandleReopen(const QStringList& arguments)
{
    // A later launch with a command's switch hands the command over; without one it opens the settings.
    if (const auto command = CommandLineActions::find(arguments)) {
        Log::app().notice(QStringLiteral("再次启动，命令行要求：%1").arg(command->description()));
        run(*command);
        return true;
    }
    Log::app().notice(QStringLiteral("再次启动：显示设置窗口"));
    pollPermissions();
    schedulePermissionTimer();
    showSettings(std::nullopt);
    return true;
}

void AppDelegate::bindDesktopShortcuts()
{
    // Where the desktop binds global shortcuts for programs (the GlobalShortcuts portal), the
    // command-line actions are offered to it by their switches' names; the desktop chooses the keys.
    const auto shortcuts = HostServices::current().service<DesktopShortcuts>();
    if (!shortcuts->bind) return;
    shortcuts->activated = [self = QPointer<AppDelegate>(this)](const QString& id) {
        if (!self) return;
        for (const auto& action : CommandLineActions::all())
            if (action.switchName.mid(2) == id) {
                Log::app().notice(QStringLiteral("桌面快捷键要求：%1").arg(action.command.description()));
                self->run(action.command);
                return;
            }
    };
    // The desktop lists each under its description in its own shortcut settings: the name the
    // program's settings give that shortcut, in the interface language.
    const auto named = [](const SystemCommand& command) {
        using Case = SystemCommand::Case;
        switch (command.kind()) {
        case Case::clipboardHistory: return L("呼出剪贴板历史");
        case Case::pastePlainText: return L("全局纯文本粘贴");
        case Case::fileSearch: return L("文件搜索");
        case Case::capture:
            if (command.captureMode()) return command.captureMode()->title();
            break;
        default: break;
        }
        return command.description();
    };
    std::vector<DesktopShortcuts::Shortcut> list;
    for (const auto& action : CommandLineActions::all()) list.push_back({action.switchName.mid(2), named(action.command)});
    shortcuts->bind(std::move(list), [](std::optional<std::vector<DesktopShortcuts::Bound>> bound, QString why) {
        if (!bound) Log::app().notice(QStringLiteral("桌面没有绑定程序的快捷键（%1）").arg(why));
    });
}
