#pragma once

#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Shared/InputDevice.h"
#include "Shared/PasteboardAccess.h"

#include <QString>

#include <vector>

// Whether the program can work: its permissions, the event tap, the connected devices, the
// system's pointer settings and the login item. One instance for the life of the process, used on
// the main thread. Every published field tells its subscribers before it changes, and
// `objectWillChange` fires before any of them changes.
class AppState {
public:
    AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Published<bool> accessibilityGranted;
    Published<bool> inputMonitoringGranted;
    Published<bool> eventTapRunning{false};
    Published<std::vector<InputDevice>> mice;
    // The keys of the mice whose pointer speed the system refused to change.
    Published<std::vector<QString>> fixedSpeedMice;
    // The keys of the mice whose wheel direction the desktop keeps no setting of, where the program
    // sets the direction on each mouse instead of turning the wheel round itself.
    Published<std::vector<QString>> fixedDirectionMice;
    Published<double> systemPointerSpeed{1.0};
    Published<double> systemCursorScale{1.0};
    Published<std::vector<InputDevice>> keyboards;
    Published<bool> launchAtLogin;
    Published<PasteboardAccess::Status> pasteboardAccess;
    // Read once at creation: a grant made while the program runs shows after a restart.
    const bool fullDiskAccessGranted;

    // Called before any published field changes.
    [[nodiscard]] Subscription observeWillChange(std::function<void()> observer) { return m_willChange.add(std::move(observer)); }

    // Probes Accessibility and Input Monitoring (both before storing either) and the pasteboard
    // access, and stores only what differs.
    void refreshPermissions();
    // Reads the login item's status and stores whether it is enabled when that differs.
    void refreshLoginItem();
    // Registers or unregisters the login item; a failure is logged, and the stored state is read
    // back from the item in every case.
    void setLaunchAtLogin(bool enabled);

    bool allGood() const { return accessibilityGranted.value() && inputMonitoringGranted.value() && eventTapRunning.value(); }

    // Starts a child that waits for this process to end (at most about 10 s) and then starts the
    // bundle's executable again (with --show-settings when asked), then asks the application to
    // terminate.
    static void relaunch(bool showSettings);
    // The same for the bundle at `bundlePath`, waiting for the process `pid`.
    static void relaunch(bool showSettings, const QString& bundlePath, qint64 pid);
    // The script run by "/bin/sh -c": $0 is the bundle's path, $1 this process's id.
    static QString relaunchScript(bool showSettings);

private:
    ObserverList<> m_willChange;
    bool m_announcing = false;
    std::vector<Subscription> m_fieldSubscriptions;
};
