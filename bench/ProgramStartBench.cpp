// The program as a user starts it, on an X server of the benchmark's own, with a clipboard history
// of 0, 1,000 and 10,000 generated texts: the time from starting the process to its status item
// asking the system tray to dock it (the benchmark itself is the tray), to the history's load
// reported in its log, the resident memory once loaded, and the wakeups per minute at rest after
// that (context switches of all its threads, from /proc). Goals on this machine: the status item at
// 10,000 items within 1.1 times the empty start; no wakeups at rest.
#include "ClipboardHistoryFixture.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The system tray of the benchmark's X server: owns the tray selection and notes when a client
// asks to be docked.
class TrayManager {
public:
    explicit TrayManager(const QString& display)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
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
    ~TrayManager() { xcb_disconnect(m_connection); }

    bool usable() const { return !xcb_connection_has_error(m_connection); }

    // Forgets the requests that came so far.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
    }

    // Waits for a dock request until `deadline`; whether one came.
    bool waitForDock(SteadyClock::time_point deadline)
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                bool dock = false;
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    dock = message->type == m_opcode && message->data.data32[1] == 0;  // SYSTEM_TRAY_REQUEST_DOCK
                }
                std::free(event);
                if (dock) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left <= 0ms) return false;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()));
        }
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_opcode = 0;
};

struct Rig {
    std::unique_ptr<XServer> server;
    std::unique_ptr<TrayManager> tray;
};

Rig* rig(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "tovrane_program_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    static Rig* made = [] {
        auto* r = new Rig;
        QString why;
        r->server = XServer::start(&why);
        if (r->server) r->tray = std::make_unique<TrayManager>(r->server->display());
        return r;
    }();
    if (!made->server || !made->tray->usable()) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return nullptr;
    }
    return made;
}

// A user's home with a generated history; the program's environment for it.
struct Home {
    QTemporaryDir folder;

    explicit Home(int items)
    {
        if (items > 0) ClipboardHistoryFixture::write(folder.path() + QStringLiteral("/data/Tovrane/Clipboard"), items);
    }

    QProcessEnvironment environment(const QString& display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));  // the XEmbed tray, which is ours
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), folder.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path() + QStringLiteral("/config"));
        const QString runtime = folder.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    }
};

// A number of the process's /proc status (kB for sizes), summed over its threads when `threads`.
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

double wakeups(qint64 pid)
{
    return procStatus(pid, "voluntary_ctxt_switches:", true) + procStatus(pid, "nonvoluntary_ctxt_switches:", true);
}

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Waits for `line` in what the program has written so far; the time it was seen.
std::optional<SteadyClock::time_point> waitForLine(QProcess& program, QByteArray& output, const QByteArray& line, SteadyClock::time_point deadline)
{
    while (!output.contains(line)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left <= 0ms || program.state() == QProcess::NotRunning) return std::nullopt;
        program.waitForReadyRead(int(std::min<long long>(left.count(), 50)));
        output += program.readAll();
    }
    return SteadyClock::now();
}

} // namespace

static void BM_ProgramStart(benchmark::State& state)
{
    Rig* r = rig(state);
    if (!r) return;
    const int items = int(state.range(0));
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Tovrane.app/Contents/MacOS/Tovrane"));
    double loadedSeconds = 0, residentMB = 0, wakeupsPerMinute = 0, switchesBefore = 0;
    int runs = 0;
    for (auto _ : state) {
        Home home(items);
        QProcess process;
        process.setProcessEnvironment(home.environment(r->server->display()));
        process.setProcessChannelMode(QProcess::MergedChannels);
        r->tray->drain();
        const SteadyClock::time_point started = SteadyClock::now();
        process.start(program, {});
        if (!process.waitForStarted() || !r->tray->waitForDock(started + 30s)) {
            state.SkipWithError("the status item did not ask to dock within 30 s");
            break;
        }
        state.SetIterationTime(seconds(SteadyClock::now() - started));
        QByteArray output;
        const QByteArray loadedLine = QStringLiteral("剪贴板历史已载入：%1 项").arg(items).toUtf8();
        const std::optional<SteadyClock::time_point> loaded = waitForLine(process, output, loadedLine, started + 60s);
        if (!loaded) {
            state.SkipWithError("the history was not reported loaded within 60 s");
            break;
        }
        loadedSeconds += seconds(*loaded - started);
        // At rest: a few seconds for what follows the load (the search syllables, the first
        // checks), then the context switches over fifteen seconds.
        std::this_thread::sleep_for(5s);
        residentMB = procStatus(process.processId(), "VmRSS:", false) / 1024.0;
        const double before = wakeups(process.processId());
        switchesBefore = before;
        std::this_thread::sleep_for(15s);
        wakeupsPerMinute = (wakeups(process.processId()) - before) * 4.0;
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
        ++runs;
    }
    if (runs == 0) return;
    state.counters["history_loaded_ms"] = loadedSeconds * 1000.0 / runs;
    state.counters["resident_MB"] = residentMB;
    state.counters["wakeups_per_minute_at_rest"] = wakeupsPerMinute;
    state.counters["context_switches_until_rest"] = switchesBefore;  // shows that the count is read
}
BENCHMARK(BM_ProgramStart)->Arg(0)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
