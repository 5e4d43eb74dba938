#include "XServer.h"

#include "../support/PrivateSessionBus.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// The cookie that lets this process's clients into its servers, in an authority file of its own
// (owner-only folder, removed when the process ends). XAUTHORITY names it from the first server on,
// for the test process's own connections and every program it starts.
struct Authority {
    Authority() : cookie(16, '\0')
    {
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(cookie.data()),
                                             reinterpret_cast<quint32*>(cookie.data() + cookie.size()));
    }
    QMutex lock;
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/tovrane-x11-auth-XXXXXX")};
    QByteArray cookie;
    std::vector<QByteArray> displays;  // the numbers of the servers started so far
};

Authority& authority()
{
    static Authority a;
    return a;
}

// One entry of an authority file: family, address, display number, name and data, each but the
// family with its length before it (big-endian 16-bit numbers, as libXau reads them).
QByteArray authorityEntry(const QByteArray& number, const QByteArray& cookie)
{
    const auto counted = [](const QByteArray& bytes) {
        return QByteArray(1, char((bytes.size() >> 8) & 0xff)) + char(bytes.size() & 0xff) + bytes;
    };
    // FamilyWild (0xffff): any host, as a local socket client asks with its own host name.
    return QByteArray("\xff\xff", 2) + counted({}) + counted(number) + counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
}

// Writes the file with an entry for any display (what the server reads) and one for each display
// named so far (what a client looks up). False when it cannot.
bool writeAuthority(Authority& a)
{
    if (!a.folder.isValid()) return false;
    QByteArray content = authorityEntry({}, a.cookie);
    for (const QByteArray& number : a.displays) content += authorityEntry(number, a.cookie);
    QSaveFile file(a.folder.filePath(QStringLiteral("Xauthority")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) return false;
    ::setenv("XAUTHORITY", QFile::encodeName(file.fileName()).constData(), 1);
    return true;
}

// What every client of a server has in its environment: the display, the authority and the
// desktop's session bus.
std::vector<std::pair<QString, QString>> sessionVariables(const QString& display, const QString& bus)
{
    return {{QStringLiteral("DISPLAY"), display},
            {QStringLiteral("XAUTHORITY"), XServer::authorityFile()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus}};
}

// The environment of a child: ours without the session's variables, then those of this server and
// `extra` (which may name another value for one of them).
std::vector<std::string> childEnvironment(const QString& display, const QString& bus, const QStringList& extra)
{
    QStringList added;
    QStringList names;
    for (const QString& e : extra) names << e.section(QLatin1Char('='), 0, 0);
    for (const auto& [name, value] : sessionVariables(display, bus))
        if (!names.contains(name)) {
            added << name + QLatin1Char('=') + value;
            names << name;
        }
    added << extra;
    // A variable set here is left out of ours (the first of two would win).
    const auto overridden = [&](const char* entry) {
        for (const QString& name : names) {
            const QByteArray prefix = name.toUtf8() + '=';
            if (std::strncmp(entry, prefix.constData(), static_cast<std::size_t>(prefix.size())) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.emplace_back(*e);
    for (const QString& e : added) env.push_back(e.toStdString());
    return env;
}

// `output`, when given, receives the child's standard output and error (unless the tests run verbose).
int spawnProcess(const QStringList& arguments, const std::vector<std::string>& env, int keepFD = -1, int output = -1)
{
    std::vector<std::string> args;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 0);
    if (!qEnvironmentVariableIsSet("TOVRANE_X11_VERBOSE")) {
        posix_spawn_file_actions_adddup2(&actions, output >= 0 ? output : devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, output >= 0 ? output : devnull, 2);
    }
    (void)keepFD;  // opened without O_CLOEXEC, so the child inherits it
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    return failed ? 0 : pid;
}

void endProcess(int pid)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

bool XServer::required()
{
    return qEnvironmentVariable("CI") == QLatin1String("true")
           || !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

QString XServer::authorityFile() { return authority().folder.filePath(QStringLiteral("Xauthority")); }

std::unique_ptr<XServer> XServer::start(QString* why) { return start(why, QStringLiteral("1280x1024x24")); }

std::unique_ptr<XServer> XServer::start(QString* why, const QString& screen) { return start(why, screen, {}); }

std::unique_ptr<XServer> XServer::start(QString* why, const QString& screen, const QStringList& windowManagerArguments)
{
    return start(why, screen, windowManagerArguments, false);
}

std::unique_ptr<XServer> XServer::startXfwm(QString* why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfwm4")).isEmpty()) {
        *why = QStringLiteral("xfwm4 is not installed (scripts/setup installs it)");
        return nullptr;
    }
    return start(why, QStringLiteral("1280x1024x24"), {}, true);
}

std::unique_ptr<XServer> XServer::start(QString* why, const QString& screen, const QStringList& windowManagerArguments, bool xfwm)
{
    // The tests never use an inherited display.
    ::unsetenv("DISPLAY");
    // The desktop and what runs on it are in a session of their own, as a user's desktop is apart
    // from a build in a terminal. Linux with session groups (sched_autogroup) schedules each
    // session as one group: under CTest the other entries share the test's session, and while they
    // (or a load beside them) kept every core busy, a program that the desktop started in a new
    // session (the program's file manager) waited for seconds before it first ran. Started by hand
    // from a shell, the test already leads its own process group and keeps its session.
    static const bool ownSession = [] {
        ::setsid();
        return true;
    }();
    (void)ownSession;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe");
        return nullptr;
    }
    const int writeFD = ::fcntl(fds[1], F_DUPFD, 10);  // without O_CLOEXEC: Xvfb writes its display there
    ::close(fds[1]);
    auto server = std::unique_ptr<XServer>(new XServer);
    Authority& auth = authority();
    {
        QMutexLocker locked(&auth.lock);
        if (!writeAuthority(auth)) {
            ::close(fds[0]);
            ::close(writeFD);
            *why = QStringLiteral("could not write the X authority file");
            return nullptr;
        }
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // -noreset: by default an X server resets when its last client leaves, and drops every
    // connection that is being set up meanwhile. The readiness probe below (an xprop run to its
    // end) is often the first client, and openbox, slow to start on a busy machine, connected
    // during the reset that followed and ended with "Failed to open the display".
    server->m_serverPID = spawnProcess({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(writeFD),
                                        QStringLiteral("-screen"), QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-auth"),
                                        authorityFile()},
                                       env, writeFD);
    ::close(writeFD);
    // Xvfb writes its display number once it is ready, or ends. The limit only guards against a
    // hang: on a busy machine six servers starting at once have taken more than 20 s.
    QByteArray number;
    bool serverEnded = false;
    if (server->m_serverPID) {
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!number.endsWith('\n') && std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 200) <= 0) continue;
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                serverEnded = true;
                break;
            }
            number.append(buffer, n);
        }
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        *why = !server->m_serverPID
                   ? QStringLiteral("Xvfb could not start (is the xvfb package installed? scripts/setup installs it)")
               : serverEnded ? QStringLiteral("Xvfb ended without naming its display")
                             : QStringLiteral("Xvfb did not name its display within 2 minutes");
        endProcess(server->m_serverPID);
        server->m_serverPID = 0;
        return nullptr;
    }
    server->m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    {
        QMutexLocker locked(&auth.lock);
        auth.displays.push_back(number.trimmed());
        writeAuthority(auth);
    }
    // The desktop's session bus, that can start only what a test puts in its service folder;
    // without dbus-daemon, an address where nothing listens (so that none is started either).
    struct Session {
        QTemporaryDir folder;
        PrivateSessionBus bus;
    };
    auto session = std::make_shared<Session>();
    server->m_serviceFolder = session->folder.filePath(QStringLiteral("services"));
    QDir().mkpath(server->m_serviceFolder);
    QString busWhy;
    server->m_sessionBus = session->bus.start(&busWhy, {server->m_serviceFolder})
                               .value_or(QStringLiteral("unix:path=") + session->folder.filePath(QStringLiteral("no-bus")));
    server->m_session = session;
    // What the window manager says goes to an unlinked file of our own, read back only if it fails to start.
    char logName[] = "/tmp/tovrane-openbox-XXXXXX";
    const int log = ::mkostemp(logName, O_CLOEXEC);
    if (log >= 0) ::unlink(logName);
    // Openbox reads its own package's configuration and theme (its rc.xml in /etc/xdg, its themes
    // in /usr/share/themes), from folders of the desktop that hold only those.
    const QString windowManagerConfig = session->folder.filePath(QStringLiteral("etc-xdg"));
    const QString windowManagerData = session->folder.filePath(QStringLiteral("share"));
    QDir().mkpath(windowManagerConfig);
    QDir().mkpath(windowManagerData);
    QFile::link(QStringLiteral("/usr/share/themes"), windowManagerData + QStringLiteral("/themes"));
    const QString name = xfwm ? QStringLiteral("xfwm4") : QStringLiteral("openbox");
    if (xfwm) {
        // xfwm4 keeps its settings in xfconf: an xfconfd of the desktop's bus, started on demand,
        // with a configuration home of the desktop's own (xfwm4's defaults: four workspaces).
        const QString home = session->folder.filePath(QStringLiteral("config"));
        QDir().mkpath(home);
        QFile::link(QStringLiteral("/etc/xdg/xfce4"), windowManagerConfig + QStringLiteral("/xfce4"));
        QString daemon;
        for (const QString& candidate :
             {QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"),
              QStringLiteral("/usr/lib/aarch64-linux-gnu/xfce4/xfconf/xfconfd"), QStringLiteral("/usr/lib/xfce4/xfconf/xfconfd")})
            if (QFileInfo(candidate).isExecutable()) daemon = candidate;
        // Started here rather than by the bus on demand, so that it ends with the desktop and
        // before the desktop's folder goes: xfconfd writes what changed as it ends, and one the
        // bus started would outlive the folder and make it again.
        if (!daemon.isEmpty()) {
            const int settings = spawnProcess({daemon},
                                              childEnvironment(server->m_display, server->m_sessionBus,
                                                               {QStringLiteral("XDG_CONFIG_HOME=") + home,
                                                                QStringLiteral("XDG_CONFIG_DIRS=") + windowManagerConfig}),
                                              -1, log);
            if (settings) server->m_children.push_back(settings);
            // The window manager asks for its settings as it starts.
            const QString connectionName = QStringLiteral("xfconf-wait-%1").arg(settings);
            {
                QDBusConnection bus = QDBusConnection::connectToBus(server->m_sessionBus, connectionName);
                waitUntil([&] {
                    return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.xfce.Xfconf")).value();
                });
            }
            QDBusConnection::disconnectFromBus(connectionName);
        }
        server->m_windowManagerPID = spawnProcess(
            QStringList{name, QStringLiteral("--compositor=off")} + windowManagerArguments,
            childEnvironment(server->m_display, server->m_sessionBus,
                             {QStringLiteral("XDG_CONFIG_HOME=") + home, QStringLiteral("XDG_CONFIG_DIRS=") + windowManagerConfig,
                              QStringLiteral("XDG_DATA_DIRS=") + windowManagerData}),
            -1, log);
    } else {
        QFile::link(QStringLiteral("/etc/xdg/openbox"), windowManagerConfig + QStringLiteral("/openbox"));
        server->m_windowManagerPID = spawnProcess(QStringList{name} + windowManagerArguments,
                                                  childEnvironment(server->m_display, server->m_sessionBus,
                                                                   {QStringLiteral("XDG_CONFIG_DIRS=") + windowManagerConfig,
                                                                    QStringLiteral("XDG_DATA_DIRS=") + windowManagerData}),
                                                  -1, log);
    }
    if (server->m_windowManagerPID) server->m_children.push_back(server->m_windowManagerPID);
    // Openbox names itself on the root window early, and names its theme once it has loaded it
    // (fonts included, which takes seconds on a busy machine); only then does it manage windows.
    // xfwm4 says how many workspaces there are once it manages the screen.
    // The limit only guards against a hang: a window manager that ended is told at once.
    int status = 0;
    bool ended = server->m_windowManagerPID == 0;
    const bool managed = waitUntil(
        [&] {
            if (!ended && ::waitpid(server->m_windowManagerPID, &status, WNOHANG) == server->m_windowManagerPID) {
                std::erase(server->m_children, server->m_windowManagerPID);
                ended = true;
            }
            if (ended) return true;
            const QString root = server->run({QStringLiteral("xprop"), QStringLiteral("-root"),
                                              QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                              xfwm ? QStringLiteral("_NET_NUMBER_OF_DESKTOPS") : QStringLiteral("_OB_THEME")});
            return root.contains(QStringLiteral("window id"))
                   && root.contains(xfwm ? QStringLiteral("_NET_NUMBER_OF_DESKTOPS(CARDINAL) = 4")
                                         : QStringLiteral("_OB_THEME(UTF8_STRING)"));
        },
        std::chrono::seconds(120));
    QByteArray said;
    if (log >= 0) {
        if (ended || !managed) {
            char buffer[2048];
            const ssize_t n = ::pread(log, buffer, sizeof buffer, 0);
            if (n > 0) said = QByteArray(buffer, n).trimmed();
        }
        ::close(log);
    }
    if (ended) {
        *why = QStringLiteral("%3 could not start on the test's X server (%1): %2")
                   .arg(server->m_windowManagerPID == 0 ? QStringLiteral("not found; scripts/setup installs it")
                        : WIFEXITED(status)             ? QStringLiteral("exit status %1").arg(WEXITSTATUS(status))
                                                        : QStringLiteral("signal %1").arg(WTERMSIG(status)),
                        QString::fromUtf8(said), name);
        return nullptr;
    }
    if (!managed) {
        *why = name + QStringLiteral(" did not manage the test's X server within 2 minutes: ") + QString::fromUtf8(said);
        return nullptr;
    }
    return server;
}

XServer::~XServer()
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) endProcess(*it);
    endProcess(m_serverPID);
    if (m_heldDisplaySocket >= 0) ::close(m_heldDisplaySocket);
}

int XServer::spawn(const QStringList& arguments, const QStringList& environment)
{
    const int pid = spawnProcess(arguments, childEnvironment(m_display, m_sessionBus, environment));
    if (pid) m_children.push_back(pid);
    return pid;
}

void XServer::kill(int pid)
{
    std::erase(m_children, pid);
    endProcess(pid);
}

void XServer::killServer()
{
    ::kill(m_serverPID, SIGKILL);
    ::waitpid(m_serverPID, nullptr, 0);
    m_serverPID = 0;
    // The next X server started on this machine (a test running beside this one) would take the
    // freed number at once, and a client that reconnects by the display's name would reach it. An
    // X server on Linux claims its number by binding the abstract socket name below, and clients
    // try that name first: bound here and never listening, it keeps the number taken and refuses
    // connections.
    if (m_heldDisplaySocket >= 0) return;
    const QByteArray name = "/tmp/.X11-unix/X" + m_display.mid(1).toLatin1();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    m_heldDisplaySocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_heldDisplaySocket >= 0
        && ::bind(m_heldDisplaySocket, reinterpret_cast<const sockaddr*>(&address),
                  socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size())))
               != 0) {
        ::close(m_heldDisplaySocket);
        m_heldDisplaySocket = -1;
    }
}

void XServer::holdServer(bool held) { ::kill(m_serverPID, held ? SIGSTOP : SIGCONT); }

void XServer::endClients()
{
    const auto children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it != m_windowManagerPID) kill(*it);
}

bool XServer::ended(int pid)
{
    if (::waitpid(pid, nullptr, WNOHANG) != pid) return false;
    std::erase(m_children, pid);
    return true;
}

QString XServer::run(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : sessionVariables(m_display, m_sessionBus)) env.insert(name, value);
    process.setProcessEnvironment(env);
    process.start(arguments.front(), arguments.mid(1));
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString XServer::xdotool(const QStringList& arguments) { return run(QStringList{QStringLiteral("xdotool")} + arguments); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
