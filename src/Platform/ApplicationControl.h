#pragma once

class QWindow;

// The program's own application: whether it is the active one, the request to activate it, and
// the request to terminate. Main thread.
class ApplicationControl {
public:
    // The installed host's, as Host::current().application() is, for code that uses this facility only.
    static ApplicationControl& current();

    virtual ~ApplicationControl();

    // Whether the program is the active application (its windows have the keyboard).
    virtual bool isActive() const = 0;
    // Asks the system to make the program the active application; the system may honour it later,
    // or not at all.
    virtual void activate() = 0;
    // Asks the application to terminate: the one path by which the program ends its run.
    virtual void terminate() = 0;
    // Asks the window manager to show `window` on every virtual desktop; nothing where it has no
    // such hint.
    virtual void showOnAllDesktops(QWindow& window) = 0;
    // Asks the window manager to show `window`, one of the program's passing notices (created and
    // placed, not yet shown), at its own place above other windows without ever giving it the
    // keyboard, where the window's flags alone do not get that; nothing elsewhere.
    virtual void showAsNotice(QWindow& window) = 0;
    // Whether the desktop composites windows now, so that the program's windows can be translucent
    // and fade; asked anew on each call.
    virtual bool windowsComposited() const = 0;
};
