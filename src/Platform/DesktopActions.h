#pragma once

#include <QString>

#include <memory>

class HostServices;

// The desktop's own ways to show the desktop, open its overview of windows, lock the screen and
// switch to the next input source, on a desktop that has them by other means than the Mac's. A
// host that has them registers them; on the Mac (the simulated desktop) none is registered and the
// program calls the system's own functions. Main thread.
class DesktopActions {
public:
    enum class Action { showDesktop, taskView, lockScreen, switchInputSource };

    virtual ~DesktopActions();

    // Why this desktop cannot do `action`, in the user's words; empty when it can. Asked when a
    // choice is offered, so cheap enough for a settings page.
    virtual QString unavailableReason(Action action) const = 0;
    // Does the action, returning at once (what waits for another program happens off the main
    // thread); what could not be done is logged.
    virtual void perform(Action action) = 0;

    // The current host's, or none where the host registered none.
    static DesktopActions* current();
};

// Makes `actions` the current host's desktop actions (none takes them away again).
void registerDesktopActions(HostServices& services, std::shared_ptr<DesktopActions> actions);
