#pragma once

#include "Platform/DesktopActions.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class X11Connection;

// Show desktop, the overview, the lock and the input source as a freedesktop desktop has them:
// - show desktop: the window manager's `_NET_SHOWING_DESKTOP` (EWMH), asked of the root window as
//   a pager asks, on and off in turn; offered where the window manager lists it as supported;
// - the overview of windows: GNOME Shell's (its `OverviewActive`) or KWin's ("Overview" through
//   the global shortcuts service), on the session bus; no other desktop has one;
// - lock: the session's screen saver (`org.freedesktop.ScreenSaver`, GNOME's or Xfce's) when one
//   runs on the session bus, otherwise logind's `Session.Lock` on the session's object over the
//   system bus, which the desktop's locker answers;
// - the next input source: the running input method framework, fcitx 5 or fcitx 4 over the
//   session bus or IBus over its own bus (the next of its active engines, as its panel switches),
//   otherwise the next XKB group of the keyboard (where it has several layouts).
// What waits for another program runs off the main thread. Nothing here starts a service that is
// not already running.
class LinuxDesktopActions final : public DesktopActions {
public:
    struct Options {
        // The X server's connection (none off X11) and its display name for the keyboard groups.
        std::function<X11Connection*()> x11;
        QString displayName;
        // The buses; the session's and the system's own when absent. Asked on any thread.
        std::function<QDBusConnection()> sessionBus;
        std::function<QDBusConnection()> systemBus;
        // The address of IBus's own bus; where absent, IBUS_ADDRESS or the file that ibus-daemon
        // writes for the display (see ibusAddress). Asked on any thread.
        std::function<QString()> ibusAddress;
        qint64 pid = 0;  // this process when 0
        QString sessionID;  // XDG_SESSION_ID when empty
        // Told when work begun off the main thread is over (tests wait for it); any thread.
        std::function<void()> finished;
        // Told when the release waits for work under way off the main thread (tests hold the work
        // until then); the releasing thread.
        std::function<void()> releaseWaits;
    };

    explicit LinuxDesktopActions(Options options);
    ~LinuxDesktopActions() override;

    QString unavailableReason(Action action) const override;
    void perform(Action action) override;

    // The keyboard's XKB groups on the display: how many, and which is locked now.
    struct KeyboardGroups {
        int count = 0;
        int current = 0;
    };
    static std::optional<KeyboardGroups> keyboardGroups(const QString& displayName);
    // Locks group `group` of the keyboard; false when the server refused or was not reached.
    static bool lockKeyboardGroup(const QString& displayName, int group);

    // Where IBus's bus is for a display: `addressVariable` (IBUS_ADDRESS) when set, else the
    // IBUS_ADDRESS line of the file ibus-daemon writes at
    // <configHome>/ibus/bus/<machine id>-<host, or "unix">-<display number, 0 without a display>;
    // empty when neither.
    static QString ibusAddress(const QString& addressVariable, const QString& configHome, const QString& machineID,
                               const QString& displayName);

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};
