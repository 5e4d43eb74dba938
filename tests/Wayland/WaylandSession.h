#pragma once

#include "support/PrivateSessionBus.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A Wayland session of the test's own: sway on its headless backend with one output and no input
// device, Xwayland beside it, and (when asked) xdg-desktop-portal with its wlr backend, all on a
// session bus of the test's own. Nothing here reads or touches the developer's session.
//
// sway refuses to run with the rights of root, and the tests run as root on this machine and in CI:
// then the compositor runs as the ordinary user nobody, in a runtime folder of its own (owned by
// that user, owner-only, as XDG_RUNTIME_DIR must be). The test process and the clients it starts keep
// their rights, which reach the compositor's socket in that folder. Run as another user, everything
// runs as that user.
class WaylandSession {
public:
    struct Options {
        // The output's size.
        int width = 1024;
        int height = 768;
        // Starts xdg-desktop-portal with its wlr backend on the session's bus.
        bool portal = false;
        // Lines added to the compositor's configuration (a bindsym, for one).
        QStringList configuration;
    };

    // Whether a session must start here: in CI, and wherever sway is installed. Elsewhere a test that
    // needs one skips.
    static bool required();
    // Starts the compositor and Xwayland (and the portal); none, with the reason in `why`, when they
    // cannot start.
    static std::unique_ptr<WaylandSession> start(QString* why, const Options& options);
    static std::unique_ptr<WaylandSession> start(QString* why) { return start(why, Options{}); }
    ~WaylandSession();

    // What a client sets to reach the compositor: WAYLAND_DISPLAY (the socket's full path).
    QString waylandDisplay() const { return m_waylandDisplay; }
    // The clients' runtime folder (what XDG_RUNTIME_DIR names for every client): the test user's own,
    // apart from the compositor's.
    QString runtimeFolder() const { return m_clientRuntimeFolder; }
    // Xwayland's display (the DISPLAY form).
    QString xDisplay() const { return m_xDisplay; }
    // The session's bus (DBUS_SESSION_BUS_ADDRESS of every client).
    QString sessionBus() const { return m_bus.address(); }
    // The variables of the session ("NAME=value") that a client of it has.
    QStringList environment() const;
    // The compositor's process.
    int compositorPID() const { return m_compositorPID; }

    // Starts a program of the session with `environment` ("NAME=value") added; its process id.
    int spawn(const QStringList& arguments, const QStringList& environment = {});
    // Ends a process started by spawn().
    void kill(int pid);
    // Whether a process started by spawn() has ended (it is reaped then).
    bool ended(int pid);
    // Ends every process spawn() started (between two tests).
    void endClients();
    // Runs a program of the session to its end (at most 10 s) with `input` on its standard input;
    // what it wrote, and its exit status in `status` (-1 when it did not end).
    QString run(const QStringList& arguments, const QByteArray& input = {}, int* status = nullptr);
    // Asks the compositor over its IPC (swaymsg with `arguments`) and returns its answer.
    QString swaymsg(const QStringList& arguments);
    // The app_id (or, for an X client, the class) of the focused window; empty when none.
    QString focusedApplication();
    // The title of the focused window; empty when none.
    QString focusedTitle();

private:
    WaylandSession() = default;
    bool startPortal(QString* why);

    QString m_runtimeFolder;  // the compositor's
    QString m_clientRuntimeFolder;  // the clients'
    QString m_waylandDisplay;
    QString m_xDisplay;
    QString m_swaySocket;
    int m_compositorPID = 0;
    std::vector<int> m_children;  // spawn()'s
    std::vector<int> m_services;  // the portal and its backend
    PrivateSessionBus m_bus;
};

// Ends the test when no session started: a failure where one must start (WaylandSession::required()),
// otherwise a skip, with the reason.
#define SKIP_OR_FAIL_WITHOUT_WAYLAND(why)                                                                                        \
    do {                                                                                                                         \
        if (WaylandSession::required()) GTEST_FAIL() << "the Wayland session did not start: " << (why).toStdString();            \
        GTEST_SKIP() << (why).toStdString();                                                                                     \
    } while (0)

// Processes Qt's events until `done` answers true or `timeout` passed (the compositor and its
// clients are real processes: this waits for them).
bool waitForSession(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
