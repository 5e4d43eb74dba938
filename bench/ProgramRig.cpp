#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace ProgramRig {

TrayManager::TrayManager(const QString& display)
{
    m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(m_connection)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t root = screen->root;
    // The panel: mapped and left alone by the window manager, so that embedded icons are shown.
    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, uint16_t(slots * slot), slot, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, m_window);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    m_xembed = atom("_XEMBED");
    xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = root;
    announce.type = atom("MANAGER");
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = m_window;
    xcb_send_event(m_connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
    xcb_flush(m_connection);
}

TrayManager::~TrayManager() { xcb_disconnect(m_connection); }

bool TrayManager::usable() const { return !xcb_connection_has_error(m_connection); }

void TrayManager::drain()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
}

bool TrayManager::waitForDock(SteadyClock::time_point deadline)
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::optional<xcb_window_t> dock;
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == m_opcode && message->data.data32[1] == 0)  // SYSTEM_TRAY_REQUEST_DOCK
                    dock = message->data.data32[2];
            }
            std::free(event);
            if (dock) {
                embed(*dock);
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left <= 0ms) return false;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}

// As an XEmbed tray does: the icon goes into the next slot of the panel, square, and is told that
// it is embedded (a client maps its icon then, and paints it on each change).
void TrayManager::embed(xcb_window_t icon)
{
    const int x = (m_docked++ % slots) * slot;
    xcb_reparent_window(m_connection, icon, m_window, int16_t(x), 0);
    const uint32_t size[] = {slot, slot};
    xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_client_message_event_t notify{};
    notify.response_type = XCB_CLIENT_MESSAGE;
    notify.format = 32;
    notify.window = icon;
    notify.type = m_xembed;
    notify.data.data32[0] = XCB_CURRENT_TIME;
    notify.data.data32[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
    notify.data.data32[3] = m_window;
    notify.data.data32[4] = 0;  // protocol version
    xcb_send_event(m_connection, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection);
}

xcb_atom_t TrayManager::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

Rig* rig()
{
    static int argc = 1;
    static char name[] = "tovrane_program_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // Ends with the process, and its X server with it.
    static Rig made = [] {
        Rig r;
        QString why;
        r.server = XServer::start(&why);
        if (r.server) r.tray = std::make_unique<TrayManager>(r.server->display());
        return r;
    }();
    if (!made.server || !made.tray->usable()) return nullptr;
    return &made;
}

QProcessEnvironment Home::environment(const QString& display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // No session bus (the XEmbed tray, which is ours), nor one started for it with whatever the
    // machine has installed: an address where nothing listens.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + path() + QStringLiteral("/no-session-bus"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/config"));
    // Made private to the user, as a session's runtime folder is (QTemporaryDir makes it 0700).
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

QString Home::runtimeTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return base + QStringLiteral("/tovrane-bench-runtime-XXXXXX");
}

double procStatus(qint64 pid, const char* field, bool threads)
{
    const auto read = [&](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 0.0;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble();
        return 0.0;
    };
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    if (!threads) return read(base + QStringLiteral("/status"));
    double sum = 0;
    QDirIterator tasks(base + QStringLiteral("/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) sum += read(tasks.next() + QStringLiteral("/status"));
    return sum;
}

namespace {

// Each thread of `pid` still there: its id, its name and the folder of its files under /proc (a
// thread may end before they are read: `each` leaves out one whose files do not open).
template <class Each>
void forEachThread(qint64 pid, Each&& each)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = tasks + QLatin1Char('/') + task;
        QFile comm(base + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) each(task.toInt(), QString::fromUtf8(comm.readAll()).trimmed(), base);
    }
}

}  // namespace

ThreadReadings readThreads(qint64 pid)
{
    ThreadReadings threads;
    forEachThread(pid, [&](int tid, const QString& name, const QString& base) {
        QFile status(base + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) return;
        ThreadReading& reading = threads[tid];
        reading.name = name;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                reading.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    });
    return threads;
}

Wakeups wakeupsBetween(const ThreadReadings& before, const ThreadReadings& after)
{
    Wakeups w;
    for (const auto& [tid, reading] : after) {
        const auto earlier = before.find(tid);
        const double made = earlier == before.end() ? reading.switches : reading.switches - earlier->second.switches;
        if (made <= 0) continue;
        w.total += made;
        w.byName[reading.name] += made;
    }
    for (const auto& [tid, reading] : before) {
        if (after.count(tid)) continue;
        w.total += 1;
        w.byName[reading.name + QStringLiteral(" (ended)")] += 1;
    }
    return w;
}

std::vector<ThreadUse> threadUse(qint64 pid)
{
    std::vector<ThreadUse> threads;
    forEachThread(pid, [&](int tid, const QString& name, const QString& base) {
        QFile stat(base + QStringLiteral("/stat"));
        QFile schedstat(base + QStringLiteral("/schedstat"));
        if (!stat.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) return;
        ThreadUse use;
        use.tid = tid;
        use.name = name;
        use.cpuMs = schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        const QByteArray line = stat.readAll();
        // After the command name, which may hold spaces: minflt is the 8th field from the state.
        use.minorFaults = line.mid(line.lastIndexOf(')') + 2).split(' ').value(7).toDouble();
        threads.push_back(use);
    });
    std::sort(threads.begin(), threads.end(), [](const ThreadUse& a, const ThreadUse& b) { return a.tid < b.tid; });
    return threads;
}

double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may hold spaces: state is the 3rd, utime the 14th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

std::optional<SteadyClock::time_point> waitForLine(QProcess& program, QByteArray& output, const QByteArray& line,
                                                   SteadyClock::time_point deadline)
{
    while (!output.contains(line)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left <= 0ms || program.state() == QProcess::NotRunning) return std::nullopt;
        program.waitForReadyRead(int(std::min<long long>(left.count(), 50)));
        output += program.readAll();
    }
    return SteadyClock::now();
}

QString cores()
{
    const QString set = qEnvironmentVariable("TOVRANE_BENCH_CORES");
    return set.isEmpty() ? QStringLiteral("2,3") : set;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QStringLiteral("?");
}

QString ourProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Tovrane.app/Contents/MacOS/Tovrane"));
}

// The process and all its descendants (CopyQ reads the clipboard in a process of its own).
std::vector<qint64> processTree(qint64 pid)
{
    std::vector<qint64> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(tree[i]);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& child : children.readAll().split(' '))
                if (const qint64 id = child.trimmed().toLongLong(); id > 0) tree.push_back(id);
        }
    }
    return tree;
}

// Ends the program and waits until all its processes are gone, so that the next start does not
// share the cores with the end of this one (CopyQ's clipboard process ends after its main one).
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    const std::vector<qint64> tree = processTree(process.processId());
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    const SteadyClock::time_point deadline = SteadyClock::now() + 10s;
    for (std::size_t i = 1; i < tree.size(); ++i)
        while (QFileInfo::exists(QStringLiteral("/proc/%1/stat").arg(tree[i])) && SteadyClock::now() < deadline)
            std::this_thread::sleep_for(5ms);
}

// Switches the performance read-out off in the configuration of a home, as the settings window
// stores it: the configuration document under "config.v1" in the user defaults file.
bool switchReadoutOff(const Home& home)
{
    const QString folder = home.path() + QStringLiteral("/config/Tovrane");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/com.tovrane.Tovrane.json"));
    const QByteArray config = R"({"performance":{"enabled":false}})";
    const QByteArray defaults = R"({"config.v1":{"$data":")" + config.toBase64() + R"("}})";
    return file.open(QIODevice::WriteOnly) && file.write(defaults) == defaults.size();
}

}  // namespace ProgramRig
