#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// An X server of the test's own (Xvfb on a display it picks itself) with openbox managing it, and
// the X clients a test starts on it. Nothing here reads or touches the developer's display.
//
// The server lets in only clients that show this process's cookie (every server this process
// starts has the same one, in a file of its own that XAUTHORITY names, for the test process and
// every program it starts), so that no other program on the machine can reach it, even on a
// display number that another server had before. Its desktop has a session bus of its own that can
// start only the services a test puts in serviceFolder().
class XServer {
public:
    // Whether an X server must start here: in CI, and wherever Xvfb is installed. Elsewhere a test
    // that needs one skips.
    static bool required();
    // Starts Xvfb and openbox; none (with the reason in `why`) when Xvfb cannot start.
    static std::unique_ptr<XServer> start(QString* why);
    // The same with a screen of another size ("WIDTHxHEIGHTxDEPTH").
    static std::unique_ptr<XServer> start(QString* why, const QString& screen);
    // The same with openbox started with these arguments (e.g. "--config-file" and a file).
    static std::unique_ptr<XServer> start(QString* why, const QString& screen, const QStringList& windowManagerArguments);
    // The same with xfwm4 (Xfce's window manager, its four workspaces, its settings kept by an
    // xfconfd of the desktop's own session bus in a folder of its own) in place of openbox; none,
    // with the reason, when xfwm4 is not installed or does not start.
    static std::unique_ptr<XServer> startXfwm(QString* why);
    ~XServer();

    QString display() const { return m_display; }
    // The authority file that lets a client in (what XAUTHORITY names).
    static QString authorityFile();
    // The desktop's session bus (what DBUS_SESSION_BUS_ADDRESS names for every client), and the
    // one folder of services it can start.
    QString sessionBus() const { return m_sessionBus; }
    QString serviceFolder() const { return m_serviceFolder; }
    // The window manager's process (to hold it up as a busy machine does, for one).
    int windowManagerPID() const { return m_windowManagerPID; }

    // Starts a program on this display with `environment` ("NAME=value") added; its process id.
    int spawn(const QStringList& arguments, const QStringList& environment = {});
    // Ends a process started by spawn() (or the server itself with `server`).
    void kill(int pid);
    // Ends the server at once. Its display number stays taken until this object goes, so that a
    // client reconnecting by the display's name is refused rather than reaching another server.
    void killServer();
    // Stops the server answering (as a frozen one does), or lets it go on.
    void holdServer(bool held);
    // Ends every process spawn() started except the window manager (between two tests).
    void endClients();
    // Whether a process started by spawn() has ended (it is reaped then).
    bool ended(int pid);
    // Runs a program on this display to its end (at most 10 s) and returns what it wrote.
    QString run(const QStringList& arguments);
    // Runs xdotool with `arguments` on this display (as run() does) and returns what it wrote.
    QString xdotool(const QStringList& arguments);

private:
    XServer() = default;
    static std::unique_ptr<XServer> start(QString* why, const QString& screen, const QStringList& windowManagerArguments,
                                          bool xfwm);
    int m_serverPID = 0;
    int m_windowManagerPID = 0;
    QString m_display;
    // The killed server's socket name, bound (never listening) to keep its display number taken.
    int m_heldDisplaySocket = -1;
    std::vector<int> m_children;
    QString m_sessionBus;
    QString m_serviceFolder;
    std::shared_ptr<void> m_session;  // the bus daemon and its folder
};

// Ends the test when no X server started: a failure where one must start (XServer::required()),
// otherwise a skip, with the reason.
#define SKIP_OR_FAIL_WITHOUT_X_SERVER(why)                                                                                       \
    do {                                                                                                                         \
        if (XServer::required()) GTEST_FAIL() << "the X server did not start: " << (why).toStdString();                          \
        GTEST_SKIP() << (why).toStdString();                                                                                     \
    } while (0)

// Processes Qt's events until `done` answers true or `timeout` passed (the X server and its clients
// are real processes: this waits for them, never for a timer of the program).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
