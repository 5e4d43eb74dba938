#pragma once

#include "App/DelegateServices.h"
#include "App/HostTimer.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Keyboard/SystemCommand.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/InputDevice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppState;
class ConfigStore;
class EventTapService;
class FrontAppTracker;
class KeyboardEngine;
class TerminationSignals;

// The one object that creates, owns and wires the program's long-lived parts, carries out the
// commands of the engines and the status menu, keeps the permission state and the event tap
// current with its timers and lifecycle observers, applies the pointer settings, and stops
// everything in order when the program ends. Main thread; every callback it hands out holds it
// weakly.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(DelegateServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; once, on the first turn of the event loop.
    void applicationDidFinishLaunching();
    // The ordered shutdown; runs once (later calls do nothing).
    void applicationWillTerminate();
    // A second launch of the program (its argument list): polls the permissions and shows the
    // settings window on its current page. Answers true.
    bool applicationShouldHandleReopen(const QStringList& arguments = {});

    // Created on first use.
    DelegateServices::Clipboard& clipboard();
    DelegateServices::FileSearch& fileSearch();
    DelegateServices::Capture& screenCapture();
    DelegateServices::WindowSnapping& windowSnapper();

    // Commands.
    void run(const SystemCommand& command);
    // Offers the command-line actions to the desktop as its own shortcuts, where it binds them.
    void bindDesktopShortcuts();
    void showClipboard();

    // Timers and lifecycle.
    void installLifecycleObservers();
    void updateBackgroundTimers();
    void schedulePermissionTimer();
    void pollPermissions();
    void startEventTapsIfPossible();
    void logPermissionsIfChanged();
    void scheduleMaintenanceTimer();

    // Pointer and devices.
    void applyPointer(bool fromMaintenance);
    bool needsPointerMaintenance() const;
    // The system's cursor size from its preference (1.0 when absent or not a number; 1.0 to 4.0).
    static double systemCursorScale();
    void updateKeyboardList();
    void layoutLearned(const std::optional<InputDevice>& device, KeyboardLayoutKind layout);

    // SIGTERM and SIGINT become the application's terminate request on the main thread.
    void handleTerminationSignal();

    // The process's exit status: 0, except 1 for a test run whose run reported a failure (or
    // never reported).
    int exitStatus() const;

    // The folder of a self-test run's throw-away history, once the clipboard exists.
    std::optional<QString> selfTestHistoryFolder() const { return m_selfTestFolder; }

    // Fields read by the tests and the status of the process.
    AppState& state() { return *m_state; }
    EventTapService* eventTaps() const { return m_eventTaps.get(); }
    DelegateServices::SettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }
    bool hasCapture() const { return bool(m_screenCapture); }
    bool hasFileSearch() const { return bool(m_fileSearch); }
    bool hasClipboard() const { return bool(m_clipboard); }
    const HostTimer* permissionTimer() const { return m_permissionTimer.get(); }
    double permissionTimerInterval() const { return m_permissionTimerInterval; }
    const HostTimer* maintenanceTimer() const { return m_maintenanceTimer.get(); }
    bool pointerApplyScheduled() const { return m_pointerApplyScheduled; }
    // Tells the mouse page which mice the system would not let the program change.
    void publishRefusedMice();
    int tapRetryTicks() const { return int(m_tapRetryTicks); }
    const std::pair<std::vector<InputDevice>, std::set<QString>>& knownKeyboards() const { return m_knownKeyboards; }

    // The screen point of the pointer now (origin at the bottom left of the primary display).
    static Point mouseLocation();

private:
    void showSettings(std::optional<SettingsTab> tab);
    void configurationChanged();
    void systemEvent(int event);
    void testRunFinished(int failures);
    void removeSelfTestFolder();
    // The checked removal of the run's history folder, with the clipboard controller kept.
    void removeSelfTestHistory();
    // `work` called with this delegate while it lives; nothing after.
    template <typename F>
    std::function<void()> weakly(F work)
    {
        return [self = QPointer<AppDelegate>(this), work = std::move(work)]() mutable {
            if (self) work(*self);
        };
    }

    DelegateServices m_services;

    // In the order of the design's field table.
    ConfigStore& m_configStore;
    FrontAppTracker& m_environment;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<DelegateServices::Clipboard> m_clipboard;
    std::shared_ptr<DelegateServices::PointerControl> m_pointer;
    std::shared_ptr<DelegateServices::CursorControl> m_cursor;
    std::unique_ptr<DelegateServices::FileSearch> m_fileSearch;
    std::unique_ptr<DelegateServices::MenuTracker> m_activeMenus;
    std::unique_ptr<DelegateServices::Capture> m_screenCapture;
    std::unique_ptr<DelegateServices::WindowSnapping> m_windowSnapper;
    std::pair<std::vector<InputDevice>, std::set<QString>> m_knownKeyboards;
    std::unique_ptr<EventTapService> m_eventTaps;
    std::unique_ptr<DelegateServices::StatusMenu> m_statusMenu;
    std::unique_ptr<DelegateServices::SettingsWindow> m_settingsWindow;
    std::unique_ptr<HostTimer> m_permissionTimer;
    double m_permissionTimerInterval = 0;
    std::unique_ptr<HostTimer> m_maintenanceTimer;
    std::vector<Published<AppConfig>::Subscription> m_subscriptions;
    std::vector<Subscription> m_workspaceObservers;
    std::vector<Subscription> m_appObservers;
    std::unique_ptr<TerminationSignals> m_terminationSignal;
    double m_launchedAt = 0;
    bool m_asleep = false;
    bool m_screenAsleep = false;
    bool m_screenLocked = false;
    bool m_sessionInactive = false;
    bool m_pollingEnabled = false;
    bool m_maintenanceEnabled = false;
    bool m_pointerApplyScheduled = false;
    QString m_lastLoggedPermissions;
    qint64 m_tapRetryTicks = 0;

    // Beyond the table: the test run in progress and its outcome, the self-test's history folder,
    // and whether termination has run.
    std::unique_ptr<TestRun> m_testRun;
    std::optional<int> m_testFailures;
    bool m_isTestRun = false;
    std::optional<QString> m_selfTestFolder;
    bool m_terminated = false;
};
