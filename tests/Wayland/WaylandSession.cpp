#include "WaylandSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUuid>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace {

bool verbose() { return qEnvironmentVariableIsSet("TOVRANE_WAYLAND_VERBOSE"); }

// The environment of a child: ours without the names `variables` sets, then `variables`.
std::vector<std::string> childEnvironment(const QStringList& variables, bool inherit = true)
{
    QStringList names;
    for (const QString& e : variables) names << e.section(QLatin1Char('='), 0, 0);
    std::vector<std::string> env;
    if (inherit)
        for (char** e = environ; *e; ++e) {
            const QString name = QString::fromLocal8Bit(*e).section(QLatin1Char('='), 0, 0);
            if (!names.contains(name)) env.emplace_back(*e);
        }
    for (const QString& e : variables) env.push_back(e.toStdString());
    return env;
}

// `output`, when not -1, receives the child's standard output and error (the terminal does when
// TOVRANE_WAYLAND_VERBOSE is set).
int spawnProcess(const QStringList& arguments, const std::vector<std::string>& env, int output = -1)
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
    if (!verbose()) {
        posix_spawn_file_actions_adddup2(&actions, output >= 0 ? output : devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, output >= 0 ? output : devnull, 2);
    }
    // Each child leads a process group of its own, so that ending it ends what it started too
    // (the shell of a compositor's exec, a terminal's shell).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    return failed ? 0 : pid;
}

void endProcess(int pid)
{
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            ::kill(-pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool processEnded(int pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// The first entry of `folder` whose name starts with `prefix` and is a socket.
QString socketIn(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::System | QDir::Files | QDir::Hidden)) {
        if (!entry.fileName().startsWith(prefix) || entry.fileName().endsWith(QLatin1String(".lock"))) continue;
        struct stat st { };
        if (::stat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return entry.filePath();
    }
    return {};
}

QString tail(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return QString::fromUtf8(all.right(1500)).trimmed();
}

bool xServerAnswers(const QString& display)
{
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

}  // namespace

bool WaylandSession::required()
{
    return qEnvironmentVariable("CI") == QLatin1String("true")
           || !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty();
}

std::unique_ptr<WaylandSession> WaylandSession::start(QString* why, const Options& options)
{
    for (const char* program : {"sway", "swaymsg", "Xwayland", "xhost"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(QLatin1String(program));
            return nullptr;
        }
    // The tests never use an inherited session.
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SWAYSOCK");

    auto session = std::unique_ptr<WaylandSession>(new WaylandSession);
    // The compositor's user: this one, or nobody where this one is root.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    const bool asRoot = uid == 0;
    if (asRoot) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            *why = QStringLiteral("the tests run as root and there is no user nobody to run sway");
            return nullptr;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/tovrane-wayland-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        *why = QStringLiteral("no runtime folder for the compositor");
        return nullptr;
    }
    session->m_runtimeFolder = QFile::decodeName(folder);
    if (::chmod(folder.constData(), 0700) != 0 || ::chown(folder.constData(), uid, gid) != 0) {
        *why = QStringLiteral("could not hand the runtime folder to the compositor's user");
        return nullptr;
    }
    // The clients' own runtime folder, inside it: theirs, owner-only, as Qt and GLib expect.
    session->m_clientRuntimeFolder = session->m_runtimeFolder + QStringLiteral("/clients");
    if (::mkdir(QFile::encodeName(session->m_clientRuntimeFolder).constData(), 0700) != 0) {
        *why = QStringLiteral("no runtime folder for the clients");
        return nullptr;
    }

    // One output of the asked size, Xwayland at once (not on the first X client), nothing drawn
    // around windows; then the test's own lines.
    QStringList config{
        QStringLiteral("output HEADLESS-1 resolution %1x%2 position 0 0").arg(options.width).arg(options.height),
        QStringLiteral("xwayland force"),
        QStringLiteral("default_border none"),
        QStringLiteral("focus_on_window_activation focus"),
    };
    config << options.configuration;
    const QString configFile = session->m_runtimeFolder + QStringLiteral("/sway.conf");
    {
        QFile file(configFile);
        if (!file.open(QIODevice::WriteOnly) || file.write((config.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0) {
            *why = QStringLiteral("could not write the compositor's configuration");
            return nullptr;
        }
    }
    (void)::chown(QFile::encodeName(configFile).constData(), uid, gid);

    if (!session->m_bus.start(why)) return nullptr;

    const QString logFile = session->m_runtimeFolder + QStringLiteral("/sway.log");
    const int log = ::open(QFile::encodeName(logFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QStringList arguments;
    if (asRoot)
        arguments << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(uid) << QStringLiteral("--regid=%1").arg(gid)
                  << QStringLiteral("--clear-groups") << QStringLiteral("--");
    arguments << QStringLiteral("sway") << QStringLiteral("-c") << configFile;
    // The compositor sees only what it needs: no display, bus or folder of the test's.
    session->m_compositorPID = spawnProcess(
        arguments,
        childEnvironment(
            {QStringLiteral("PATH=") + qEnvironmentVariable("PATH"), QStringLiteral("HOME=") + session->m_runtimeFolder,
             QStringLiteral("XDG_RUNTIME_DIR=") + session->m_runtimeFolder,
             QStringLiteral("XDG_CONFIG_HOME=") + session->m_runtimeFolder + QStringLiteral("/config"),
             QStringLiteral("WLR_BACKENDS=headless"), QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
             QStringLiteral("WLR_HEADLESS_OUTPUTS=1"), QStringLiteral("WLR_RENDERER=pixman"), QStringLiteral("LANG=C.UTF-8")},
            false),
        log);
    if (log >= 0) ::close(log);
    if (!session->m_compositorPID) {
        *why = QStringLiteral("sway could not be started");
        return nullptr;
    }
    const auto failed = [&](const QString& what) {
        *why = what + QStringLiteral(": ") + tail(logFile);
        return nullptr;
    };

    // Ready when both of its sockets exist and it answers over its IPC.
    bool ended = false;
    const bool ready = waitForSession([&] {
        if (processEnded(session->m_compositorPID)) {
            session->m_compositorPID = 0;
            ended = true;
            return true;
        }
        session->m_waylandDisplay = socketIn(session->m_runtimeFolder, QStringLiteral("wayland-"));
        session->m_swaySocket = socketIn(session->m_runtimeFolder, QStringLiteral("sway-ipc."));
        if (session->m_waylandDisplay.isEmpty() || session->m_swaySocket.isEmpty()) return false;
        int status = -1;
        session->run({QStringLiteral("swaymsg"), QStringLiteral("-s"), session->m_swaySocket, QStringLiteral("-t"),
                      QStringLiteral("get_outputs")},
                     {}, &status);
        return status == 0;
    });
    if (ended) return failed(QStringLiteral("sway ended at its start"));
    if (!ready) return failed(QStringLiteral("sway did not answer"));

    // Xwayland's display as the compositor names it to the programs it starts. Xwayland lets in
    // only its own user; the test's user (root) is let in by the compositor's user, once Xwayland
    // answers.
    const QString displayFile = session->m_runtimeFolder + QStringLiteral("/x-display");
    QString script;
    if (asRoot)
        script += QStringLiteral("for i in $(seq 600); do xhost +si:localuser:root >/dev/null 2>&1 && break; sleep 0.05; done\n");
    script += QStringLiteral("printf %s \"$DISPLAY\" > '%1.part' && mv '%1.part' '%1'\n").arg(displayFile);
    const QString scriptFile = session->m_runtimeFolder + QStringLiteral("/x-display.sh");
    {
        QFile file(scriptFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) {
            *why = QStringLiteral("could not write the display script");
            return nullptr;
        }
    }
    (void)::chown(QFile::encodeName(scriptFile).constData(), uid, gid);
    // The compositor's commands end at a semicolon: the script is a file of its own.
    session->swaymsg({QStringLiteral("exec"), QStringLiteral("sh ") + scriptFile});
    const bool xReady = waitForSession([&] {
        if (session->m_xDisplay.isEmpty()) {
            QFile file(displayFile);
            if (file.open(QIODevice::ReadOnly)) session->m_xDisplay = QString::fromLatin1(file.readAll()).trimmed();
        }
        return !session->m_xDisplay.isEmpty() && xServerAnswers(session->m_xDisplay);
    });
    if (!xReady)
        return failed(session->m_xDisplay.isEmpty() ? QStringLiteral("sway named no Xwayland display")
                                                    : QStringLiteral("Xwayland did not answer on ") + session->m_xDisplay);

    if (options.portal && !session->startPortal(why)) return nullptr;
    return session;
}

bool WaylandSession::startPortal(QString* why)
{
    const QString backend = QStringLiteral("/usr/libexec/xdg-desktop-portal-wlr");
    const QString frontend = QStringLiteral("/usr/libexec/xdg-desktop-portal");
    if (!QFileInfo(backend).isExecutable() || !QFileInfo(frontend).isExecutable()) {
        *why = QStringLiteral("xdg-desktop-portal or xdg-desktop-portal-wlr is not installed (scripts/setup installs them)");
        return false;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(),
                                                        QStringLiteral("wayland-session-") + QUuid::createUuid().toString());
    const auto registered = [&](const QString& name) {
        return bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    };
    // The frontend reads the backends from a folder of the session's own with the two that
    // scripts/setup installs: the wlr one, and GTK's, whose Access (the frontend offers a Screenshot
    // only beside an Access) it never asks for the program's unsandboxed calls. Another desktop's
    // backend installed on the machine (GNOME's, KDE's) would otherwise serve what these two lack.
    const QString portals = m_runtimeFolder + QStringLiteral("/portals");
    QDir().mkpath(portals);
    for (const char* backend : {"wlr.portal", "gtk.portal"})
        if (!QFile::copy(QStringLiteral("/usr/share/xdg-desktop-portal/portals/") + QLatin1String(backend),
                         portals + u'/' + QLatin1String(backend))) {
            *why = QStringLiteral("the portal file %1 could not be copied into the session's folder").arg(QLatin1String(backend));
            return false;
        }
    const auto startService = [&](const QStringList& arguments, const QString& name) {
        const int pid = spawnProcess(arguments,
                                     childEnvironment(environment() << QStringLiteral("XDG_DESKTOP_PORTAL_DIR=") + portals));
        if (!pid) return false;
        m_services.push_back(pid);
        return waitForSession([&] { return registered(name) || processEnded(pid); }) && registered(name);
    };
    // The wlr backend needs a PipeWire daemon for its screen casts before it serves anything.
    const int pipewire = spawnProcess({QStringLiteral("pipewire")}, childEnvironment(environment()));
    if (!pipewire) {
        *why = QStringLiteral("pipewire could not be started (scripts/setup installs it)");
        return false;
    }
    m_services.push_back(pipewire);
    if (!waitForSession(
            [&] { return !socketIn(m_clientRuntimeFolder, QStringLiteral("pipewire-0")).isEmpty() || processEnded(pipewire); })
        || socketIn(m_clientRuntimeFolder, QStringLiteral("pipewire-0")).isEmpty()) {
        *why = QStringLiteral("pipewire did not open its socket");
        return false;
    }
    bool ok = startService({backend}, QStringLiteral("org.freedesktop.impl.portal.desktop.wlr"));
    if (!ok) *why = QStringLiteral("xdg-desktop-portal-wlr did not take its name on the session's bus");
    if (ok) {
        ok = startService({frontend}, QStringLiteral("org.freedesktop.portal.Desktop"));
        if (!ok) *why = QStringLiteral("xdg-desktop-portal did not take its name on the session's bus");
    }
    const QString connectionName = bus.name();
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(connectionName);
    return ok;
}

WaylandSession::~WaylandSession()
{
    endClients();
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) endProcess(*it);
    endProcess(m_compositorPID);
    m_bus.stop();
    if (!m_runtimeFolder.isEmpty()) QDir(m_runtimeFolder).removeRecursively();
}

QStringList WaylandSession::environment() const
{
    return {QStringLiteral("WAYLAND_DISPLAY=") + m_waylandDisplay,
            QStringLiteral("XDG_RUNTIME_DIR=") + m_clientRuntimeFolder,
            QStringLiteral("DISPLAY=") + m_xDisplay,
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_bus.address(),
            QStringLiteral("XDG_SESSION_TYPE=wayland"),
            QStringLiteral("XDG_CURRENT_DESKTOP=sway"),
            QStringLiteral("SWAYSOCK=") + m_swaySocket};
}

int WaylandSession::spawn(const QStringList& arguments, const QStringList& environmentAdded)
{
    const int pid = spawnProcess(arguments, childEnvironment(environment() + environmentAdded));
    if (pid) m_children.push_back(pid);
    return pid;
}

void WaylandSession::kill(int pid)
{
    std::erase(m_children, pid);
    endProcess(pid);
}

bool WaylandSession::ended(int pid)
{
    if (!processEnded(pid)) return false;
    std::erase(m_children, pid);
    return true;
}

void WaylandSession::endClients()
{
    const auto children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) kill(*it);
}

QString WaylandSession::run(const QStringList& arguments, const QByteArray& input, int* status)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment())
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(arguments.front(), arguments.mid(1));
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        if (status) *status = -1;
        return {};
    }
    if (status) *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString WaylandSession::swaymsg(const QStringList& arguments)
{
    return run(QStringList{QStringLiteral("swaymsg"), QStringLiteral("-s"), m_swaySocket} + arguments);
}

QString WaylandSession::focusedTitle()
{
    const QJsonDocument tree = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8());
    std::function<QString(const QJsonObject&)> find = [&](const QJsonObject& node) -> QString {
        if (node.value(QStringLiteral("focused")).toBool() && node.contains(QStringLiteral("pid")))
            return node.value(QStringLiteral("name")).toString();
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
                const QString found = find(child.toObject());
                if (!found.isEmpty()) return found;
            }
        return {};
    };
    return find(tree.object());
}

QString WaylandSession::focusedApplication()
{
    const QJsonDocument tree = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8());
    std::function<QString(const QJsonObject&)> find = [&](const QJsonObject& node) -> QString {
        if (node.value(QStringLiteral("focused")).toBool() && node.contains(QStringLiteral("pid"))) {
            const QString appId = node.value(QStringLiteral("app_id")).toString();
            if (!appId.isEmpty()) return appId;
            return node.value(QStringLiteral("window_properties")).toObject().value(QStringLiteral("class")).toString();
        }
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
                const QString found = find(child.toObject());
                if (!found.isEmpty()) return found;
            }
        return {};
    };
    return find(tree.object());
}

bool waitForSession(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
