// Tovrane beside CopyQ, the clipboard manager that Linux users run, in one run on the same two
// pinned processor cores and the same X server: both start with the same history of 0, 1,000 and
// 10,000 generated texts, each written in the program's own format (ours as history.json, CopyQ's
// through its own command line, `copyq add`, in a setup phase whose data folder every run copies).
// Figures, each the median of the rounds, and the ratio Tovrane ÷ CopyQ:
//   - start to the status item asking the tray to dock it (the benchmark is the tray, and embeds
//     the icon as a panel does, so that it is shown and painted at rest);
//   - start to the history loaded: our log line against `copyq count` first answering the count;
//   - resident memory of the program's process 5 s after the load, and per stored item
//     ((10,000 items − 0 items) ÷ 10,000); also that of the whole program, with the private
//     memory of its other processes (CopyQ reads the clipboard in a second process of its own);
//   - the first search after the start with 10,000 items, as a user makes it: the history window
//     opened (ours with its shortcut, Super+V; CopyQ's with `copyq show`), a word of the history
//     (the first of its generated Latin words with five letters or more) typed into it with xdotool, and the time from the first key to the first picture of the screen that equals
//     the settled one (the screen is read over and over; the settled pictures are those of the
//     last second, two at most, with the text cursor on and off);
//   - at rest with 10,000 items: context switches of all threads and processor time over the minute
//     from 75 s after the start (once the start's one-time work is done), also
//     for Tovrane with its performance read-out switched off (CopyQ has none).
// Goal: every ratio ≤ 1.0. The cores come from TOVRANE_BENCH_CORES ("2,3" when unset); the machine
// load is printed before and after, since other work on those cores moves every figure.
#include "ClipboardHistoryFixture.h"
#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ProgramRig;
using namespace std::chrono_literals;

namespace {

// Tovrane as it starts for a new user, with the performance read-out in the status item (on by
// default, redrawn every 5 s), and Tovrane with the read-out switched off, which CopyQ lacks.
enum class Peer { tovrane, copyq, tovraneWithoutReadout };
constexpr std::array<int, 3> historySizes{0, 1000, 10000};
// Starts of each program and history size: a start on a shared machine lies up to a third away from
// the next, and the median of five moves less than that of three.
constexpr int startRounds = 5;
// First searches of each program (each with its own start and a 10,000-item history).
constexpr int rounds = 3;
constexpr auto restFrom = 75s;  // after the start: the minute at rest begins

bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to});
    return cp.waitForFinished(60000) && cp.exitCode() == 0;
}

// Runs the CopyQ client with `arguments` against the server of `home`, pinned to the cores; its
// output, or none when it failed.
std::optional<QByteArray> copyqClient(const Home& home, const QString& display, const QStringList& arguments,
                                      int timeoutMs = 30000)
{
    QProcess client;
    client.setProcessEnvironment(home.environment(display));
    client.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cores(), QStringLiteral("copyq")} + arguments);
    if (!client.waitForFinished(timeoutMs) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return std::nullopt;
    return client.readAllStandardOutput();
}

// The histories of every size in each program's own format, made once.
struct Histories {
    QTemporaryDir folder;
    std::map<int, QString> ours, theirs;
    QString error;

    QString oursFor(int n) const { return ours.at(n); }
    QString theirsFor(int n) const { return theirs.at(n); }
};

// CopyQ's data folder with `texts` (oldest first) in its clipboard tab, made by its own server and
// client: the item limit raised to hold them, the texts added in order so that the newest is on
// top, then the server ended so that it saves its tab.
bool makeCopyqHistory(const QString& display, const QStringList& texts, const QString& into, QString* error)
{
    Home home;
    QProcess server;
    server.setProcessEnvironment(home.environment(display));
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("copyq"), {});
    if (!server.waitForStarted()) {
        *error = QStringLiteral("copyq did not start");
        return false;
    }
    std::optional<QByteArray> count;
    for (int attempt = 0; attempt < 200 && !count; ++attempt) {
        count = copyqClient(home, display, {QStringLiteral("count")});
        if (!count) std::this_thread::sleep_for(50ms);  // the server is still starting
    }
    bool ok = count
              && copyqClient(home, display,
                             {QStringLiteral("config"), QStringLiteral("maxitems"),
                              QString::number(std::max<qsizetype>(texts.size(), 200))});
    constexpr qsizetype chunk = 250;
    for (qsizetype i = 0; ok && i < texts.size(); i += chunk)
        ok = bool(copyqClient(home, display, QStringList{QStringLiteral("add")} + texts.mid(i, chunk)));
    count = ok ? copyqClient(home, display, {QStringLiteral("count")}) : std::nullopt;
    if (!count || count->trimmed().toLongLong() != texts.size()) {
        *error = QStringLiteral("copyq did not take the %1 texts").arg(texts.size());
        stop(server);
        return false;
    }
    copyqClient(home, display, {QStringLiteral("exit")});
    if (!server.waitForFinished(30000)) stop(server);
    return copyTree(home.path() + QStringLiteral("/config"), into + QStringLiteral("/config"));
}

const Histories& histories(const QString& display)
{
    static Histories made = [&] {
        Histories h;
        for (int n : historySizes) {
            const QString ours = h.folder.path() + QStringLiteral("/tovrane-%1").arg(n);
            const QString theirs = h.folder.path() + QStringLiteral("/copyq-%1").arg(n);
            QDir().mkpath(ours);
            if (n > 0) ClipboardHistoryFixture::write(ours + QStringLiteral("/data/Tovrane/Clipboard"), n);
            if (!makeCopyqHistory(display, ClipboardHistoryFixture::texts(n), theirs, &h.error)) break;
            h.ours[n] = ours;
            h.theirs[n] = theirs;
        }
        return h;
    }();
    return made;
}

// Pictures of the X server's whole screen, for telling when what a program shows has settled.
class ScreenWatcher {
public:
    explicit ScreenWatcher(const QString& display)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
    }
    ~ScreenWatcher() { xcb_disconnect(m_connection); }
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    // A hash of the screen's pixels now; 0 when it could not be read.
    std::size_t picture()
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, m_width, m_height, ~0u), nullptr);
        if (!reply) return 0;
        const std::size_t hash = qHash(
            QByteArrayView(reinterpret_cast<const char*>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply)));
        std::free(reply);
        return hash;
    }

    // Reads pictures until none changed for `quiet` (at most until `deadline`).
    void waitUntilSettled(std::chrono::milliseconds quiet, SteadyClock::time_point deadline)
    {
        std::size_t last = picture();
        SteadyClock::time_point changed = SteadyClock::now();
        while (SteadyClock::now() - changed < quiet && SteadyClock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            const std::size_t now = picture();
            if (now != last) {
                last = now;
                changed = SteadyClock::now();
            }
        }
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
};

// The first search of a program started with `n` items: the window opened, the query typed, the
// milliseconds until the screen first showed its settled picture; none when it did not work.
std::optional<double> firstSearchOnce(Rig& r, Peer peer, int n, QString* error)
{
    const Histories& h = histories(r.server->display());
    Home home;
    if (!copyTree(peer == Peer::copyq ? h.theirsFor(n) : h.oursFor(n), home.path())) {
        *error = QStringLiteral("cannot copy the history");
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(home.environment(r.server->display()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const SteadyClock::time_point started = SteadyClock::now();
    process.start(QStringLiteral("taskset"),
                  {QStringLiteral("-c"), cores(), peer == Peer::copyq ? QStringLiteral("copyq") : ourProgram()});
    bool loaded = false;
    if (peer == Peer::copyq) {
        while (!loaded && SteadyClock::now() < started + 60s) {
            const std::optional<QByteArray> count = copyqClient(home, r.server->display(), {QStringLiteral("count")});
            loaded = count && count->trimmed().toLongLong() == n;
            if (!loaded) std::this_thread::sleep_for(10ms);
        }
    } else {
        QByteArray output;
        loaded = bool(waitForLine(process, output, QStringLiteral("剪贴板历史已载入：%1 项").arg(n).toUtf8(), started + 60s));
    }
    if (!loaded) {
        *error = QStringLiteral("the history was not loaded within 60 s for the search");
        stop(process);
        return std::nullopt;
    }
    ScreenWatcher screen(r.server->display());
    screen.waitUntilSettled(1500ms, SteadyClock::now() + 20s);
    if (peer == Peer::copyq)
        copyqClient(home, r.server->display(), {QStringLiteral("show")});
    else
        r.server->run({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("super+v")});
    screen.waitUntilSettled(1500ms, SteadyClock::now() + 20s);
    // The pictures before the search (the text cursor on and off), which the settled one must not be.
    std::vector<std::size_t> before;
    for (const SteadyClock::time_point until = SteadyClock::now() + 1200ms; SteadyClock::now() < until;
         std::this_thread::sleep_for(20ms))
        if (const std::size_t picture = screen.picture(); std::find(before.begin(), before.end(), picture) == before.end())
            before.push_back(picture);
    // The keys go to the window that took the keyboard on opening.
    QProcess typing;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), r.server->display());
    typing.setProcessEnvironment(env);
    const SteadyClock::time_point typed = SteadyClock::now();
    typing.start(QStringLiteral("xdotool"),
                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), ClipboardHistoryFixture::typedWord()});
    std::vector<std::pair<SteadyClock::time_point, std::size_t>> pictures;
    while (SteadyClock::now() < typed + 4s) {
        pictures.emplace_back(SteadyClock::now(), screen.picture());
        std::this_thread::sleep_for(2ms);
    }
    typing.waitForFinished(5000);
    stop(process);
    // The settled pictures: those of the last second (the text cursor blinks once in it).
    std::vector<std::size_t> settled;
    for (const auto& [at, picture] : pictures)
        if (at >= typed + 3s && std::find(settled.begin(), settled.end(), picture) == settled.end()) settled.push_back(picture);
    if (settled.empty() || settled.size() > 2) {
        *error = QStringLiteral("the screen did not settle after the search");
        return std::nullopt;
    }
    for (std::size_t picture : settled) {
        if (std::find(before.begin(), before.end(), picture) != before.end()) {
            *error = QStringLiteral("the search did not change what the window shows (%1)")
                         .arg(QString::fromLocal8Bit(typing.readAllStandardError()).trimmed());
            return std::nullopt;
        }
    }
    for (const auto& [at, picture] : pictures)
        if (std::find(settled.begin(), settled.end(), picture) != settled.end()) return seconds(at - typed) * 1000;
    return std::nullopt;
}

// The resident memory of the whole program: its main process's, and what each of its other
// processes holds on its own (private pages; pages it shares with the main process or another
// program count once, or not at all), in MB.
double wholeProgramMB(qint64 pid)
{
    double kB = procStatus(pid, "VmRSS:", false);
    const std::vector<qint64> tree = processTree(pid);
    for (std::size_t i = 1; i < tree.size(); ++i) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(tree[i]));
        if (!rollup.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
                kB += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    }
    return kB / 1024;
}

struct Reading {
    double dockMs = 0;
    double loadedMs = 0;
    double residentMB = 0;
    double wholeProgramMB = 0;
    int processes = 0;
    double wakeupsPerMinute = -1;
    double cpuSecondsPerMinute = -1;
};

// One start of `peer` with the history of `n` items; at rest for a minute when `rest`.
std::optional<Reading> startOnce(Rig& r, Peer peer, int n, bool rest, QString* error)
{
    const Histories& h = histories(r.server->display());
    Home home;
    if (!copyTree(peer == Peer::copyq ? h.theirsFor(n) : h.oursFor(n), home.path())
        || (peer == Peer::tovraneWithoutReadout && !switchReadoutOff(home))) {
        *error = QStringLiteral("cannot copy the history");
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(home.environment(r.server->display()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = peer == Peer::copyq ? QStringLiteral("copyq") : ourProgram();
    r.tray->drain();
    const SteadyClock::time_point started = SteadyClock::now();
    process.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cores(), program});
    Reading reading;
    if (!process.waitForStarted() || !r.tray->waitForDock(started + 30s)) {
        *error = QStringLiteral("%1 did not ask to dock within 30 s").arg(program);
        stop(process);
        return std::nullopt;
    }
    reading.dockMs = seconds(SteadyClock::now() - started) * 1000;
    std::optional<SteadyClock::time_point> loaded;
    if (peer != Peer::copyq) {
        QByteArray output;
        loaded = waitForLine(process, output, QStringLiteral("剪贴板历史已载入：%1 项").arg(n).toUtf8(), started + 60s);
    } else {
        while (!loaded && SteadyClock::now() < started + 60s) {
            const std::optional<QByteArray> count = copyqClient(home, r.server->display(), {QStringLiteral("count")});
            if (count && count->trimmed().toLongLong() == n)
                loaded = SteadyClock::now();
            else
                std::this_thread::sleep_for(10ms);  // leaves the cores to the starting server
        }
    }
    if (!loaded) {
        *error = QStringLiteral("%1 did not report its %2 items loaded within 60 s").arg(program).arg(n);
        stop(process);
        return std::nullopt;
    }
    reading.loadedMs = seconds(*loaded - started) * 1000;
    std::this_thread::sleep_for(5s);
    reading.residentMB = procStatus(process.processId(), "VmRSS:", false) / 1024.0;
    reading.wholeProgramMB = wholeProgramMB(process.processId());
    reading.processes = int(processTree(process.processId()).size());
    if (rest) {
        // At rest: past the one-time work that follows a start (our update check some 20 s in, and
        // pool threads that end 30 s after their last work), the same wait for both programs.
        std::this_thread::sleep_until(started + restFrom);
        const ThreadReadings switches = readThreads(process.processId());
        const double cpu = cpuSeconds(process.processId());
        std::this_thread::sleep_for(60s);
        reading.wakeupsPerMinute = wakeupsBetween(switches, readThreads(process.processId())).total;
        reading.cpuSecondsPerMinute = cpuSeconds(process.processId()) - cpu;
    }
    stop(process);
    return reading;
}

// Context switches of a thread so far: all of them, and the voluntary ones (the thread went to wait
// and was woken; the others are preemptions while it ran).
struct Switches {
    double all = 0;
    double voluntary = 0;
};

// Context switches of each of the process's threads so far, by thread name (threads of one name
// summed), for telling which thread wakes.
std::map<QString, Switches> wakeupsByThread(qint64 pid)
{
    std::map<QString, Switches> byName;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        Switches& switches = byName[name];
        for (const QByteArray& line : status.readAll().split('\n')) {
            const bool voluntary = line.startsWith("voluntary_ctxt_switches:");
            if (!voluntary && !line.startsWith("nonvoluntary_ctxt_switches:")) continue;
            const double n = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            switches.all += n;
            if (voluntary) switches.voluntary += n;
        }
    }
    return byName;
}

// A program started with the history of `n` items and left to rest.
struct Resting {
    Peer peer = Peer::tovrane;
    Home home;
    QProcess process;
    SteadyClock::time_point started;
    ThreadReadings switches;
    double cpu = 0;
    std::map<QString, Switches> threads;
};

// Starts `resting.peer` with the history of `n` items and waits until it has loaded it.
bool startResting(Rig& r, Resting& resting, int n, QString* error)
{
    const Histories& h = histories(r.server->display());
    const Peer peer = resting.peer;
    if (!copyTree(peer == Peer::copyq ? h.theirsFor(n) : h.oursFor(n), resting.home.path())
        || (peer == Peer::tovraneWithoutReadout && !switchReadoutOff(resting.home))) {
        *error = QStringLiteral("cannot copy the history");
        return false;
    }
    resting.process.setProcessEnvironment(resting.home.environment(r.server->display()));
    resting.process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = peer == Peer::copyq ? QStringLiteral("copyq") : ourProgram();
    r.tray->drain();
    resting.started = SteadyClock::now();
    resting.process.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cores(), program});
    // Docked in the tray, so that its icon is shown (and painted) while it rests.
    if (!resting.process.waitForStarted() || !r.tray->waitForDock(resting.started + 30s)) {
        *error = QStringLiteral("%1 did not ask to dock within 30 s").arg(program);
        return false;
    }
    bool loaded = false;
    if (peer != Peer::copyq) {
        QByteArray output;
        loaded = bool(waitForLine(resting.process, output, QStringLiteral("剪贴板历史已载入：%1 项").arg(n).toUtf8(),
                                  resting.started + 60s));
    } else {
        while (!loaded && SteadyClock::now() < resting.started + 60s) {
            const std::optional<QByteArray> count = copyqClient(resting.home, r.server->display(), {QStringLiteral("count")});
            loaded = count && count->trimmed().toLongLong() == n;
            if (!loaded) std::this_thread::sleep_for(10ms);
        }
    }
    if (!loaded) *error = QStringLiteral("%1 did not report its %2 items loaded within 60 s").arg(program).arg(n);
    return loaded;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

}  // namespace

static void BM_ClipboardPeerSideBySide(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("copyq")).isEmpty()) {
        state.SkipWithError("copyq is not installed (scripts/setup installs it)");
        return;
    }
    const QString loadBefore = loadAverage();
    if (const Histories& h = histories(r->server->display()); !h.error.isEmpty()) {
        static const std::string why = h.error.toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    // readings[peer][n]: one per round.
    std::map<Peer, std::map<int, std::vector<Reading>>> readings;
    for (auto _ : state) {
        for (int round = 0; round < startRounds; ++round) {
            for (int n : historySizes) {
                // Alternate which program goes first, so that neither always meets a warmer cache.
                const std::array<Peer, 2> order = round % 2 ? std::array{Peer::copyq, Peer::tovrane}
                                                            : std::array{Peer::tovrane, Peer::copyq};
                for (Peer peer : order) {
                    QString error;
                    const std::optional<Reading> reading = startOnce(*r, peer, n, round == 0 && n == 10000, &error);
                    if (!reading) {
                        static std::string why;
                        why = error.toStdString();
                        state.SkipWithError(why.c_str());
                        return;
                    }
                    readings[peer][n].push_back(*reading);
                }
            }
        }
        QString error;
        const std::optional<Reading> quiet = startOnce(*r, Peer::tovraneWithoutReadout, 10000, true, &error);
        if (!quiet) {
            static std::string why;
            why = error.toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        readings[Peer::tovraneWithoutReadout][10000].push_back(*quiet);
    }
    const auto figure = [&](Peer peer, int n, double Reading::*field) {
        std::vector<double> values;
        for (const Reading& reading : readings[peer][n])
            if (reading.*field >= 0) values.push_back(reading.*field);
        return median(values);
    };
    std::fprintf(stderr, "cores %s; load average before: %s, after: %s\n", qPrintable(cores()), qPrintable(loadBefore),
                 qPrintable(loadAverage()));
    std::fprintf(stderr, "%-44s %12s %12s %8s\n", "figure (median)", "Tovrane", "CopyQ", "ratio");
    const auto line = [&](const QString& name, double ours, double theirs, const char* counter) {
        const double ratio = theirs > 0 ? ours / theirs : 0;
        std::fprintf(stderr, "%-44s %12.2f %12.2f %8.2f\n", qPrintable(name), ours, theirs, ratio);
        state.counters[counter] = ratio;
    };
    for (int n : historySizes) {
        line(QStringLiteral("start -> tray icon, %1 items (ms)").arg(n), figure(Peer::tovrane, n, &Reading::dockMs),
             figure(Peer::copyq, n, &Reading::dockMs), qPrintable(QStringLiteral("ratio_tray_%1").arg(n)));
    }
    for (int n : historySizes) {
        if (n == 0) continue;
        line(QStringLiteral("start -> history loaded, %1 items (ms)").arg(n), figure(Peer::tovrane, n, &Reading::loadedMs),
             figure(Peer::copyq, n, &Reading::loadedMs), qPrintable(QStringLiteral("ratio_loaded_%1").arg(n)));
    }
    for (int n : historySizes) {
        line(QStringLiteral("resident memory at rest, %1 items (MB)").arg(n), figure(Peer::tovrane, n, &Reading::residentMB),
             figure(Peer::copyq, n, &Reading::residentMB), qPrintable(QStringLiteral("ratio_resident_%1").arg(n)));
    }
    for (int n : historySizes) {
        line(QStringLiteral("whole program (%1 / %2 processes), %3 items (MB)")
                 .arg(readings[Peer::tovrane][n].empty() ? 0 : readings[Peer::tovrane][n].front().processes)
                 .arg(readings[Peer::copyq][n].empty() ? 0 : readings[Peer::copyq][n].front().processes)
                 .arg(n),
             figure(Peer::tovrane, n, &Reading::wholeProgramMB), figure(Peer::copyq, n, &Reading::wholeProgramMB),
             qPrintable(QStringLiteral("ratio_whole_program_%1").arg(n)));
    }
    const auto perItem = [&](Peer peer) {
        return (figure(peer, 10000, &Reading::residentMB) - figure(peer, 0, &Reading::residentMB)) * 1024 * 1024 / 10000;
    };
    line(QStringLiteral("memory per stored item (B)"), perItem(Peer::tovrane), perItem(Peer::copyq), "ratio_per_item");
    line(QStringLiteral("wakeups at rest, 10000 items (per minute)"), figure(Peer::tovrane, 10000, &Reading::wakeupsPerMinute),
         figure(Peer::copyq, 10000, &Reading::wakeupsPerMinute), "ratio_wakeups");
    line(QStringLiteral("  the same, Tovrane's read-out off"),
         figure(Peer::tovraneWithoutReadout, 10000, &Reading::wakeupsPerMinute),
         figure(Peer::copyq, 10000, &Reading::wakeupsPerMinute), "ratio_wakeups_readout_off");
    const double oursCpu = figure(Peer::tovrane, 10000, &Reading::cpuSecondsPerMinute);
    const double theirCpu = figure(Peer::copyq, 10000, &Reading::cpuSecondsPerMinute);
    std::fprintf(stderr, "%-44s %12.2f %12.2f\n", "processor time at rest, 10000 items (s/min)", oursCpu, theirCpu);
    std::fprintf(stderr, "%-44s %12.2f\n", "  the same, Tovrane's read-out off",
                 figure(Peer::tovraneWithoutReadout, 10000, &Reading::cpuSecondsPerMinute));
    state.counters["tovrane_cpu_s_per_min_at_rest"] = oursCpu;
    state.counters["copyq_cpu_s_per_min_at_rest"] = theirCpu;
    // The rounds behind the start medians, in the order they ran: how far one start lies from another.
    const auto eachRound = [&](Peer peer, int n, double Reading::*field) {
        QStringList values;
        for (const Reading& reading : readings[peer][n]) values << QString::number(reading.*field, 'f', 1);
        return values.join(QLatin1Char(' '));
    };
    for (int n : historySizes) {
        std::fprintf(stderr, "start -> tray icon, %d items, each round (ms): Tovrane %s; CopyQ %s\n", n,
                     qPrintable(eachRound(Peer::tovrane, n, &Reading::dockMs)),
                     qPrintable(eachRound(Peer::copyq, n, &Reading::dockMs)));
    }
    for (int n : historySizes) {
        if (n == 0) continue;
        std::fprintf(stderr, "start -> history loaded, %d items, each round (ms): Tovrane %s; CopyQ %s\n", n,
                     qPrintable(eachRound(Peer::tovrane, n, &Reading::loadedMs)),
                     qPrintable(eachRound(Peer::copyq, n, &Reading::loadedMs)));
    }
}
BENCHMARK(BM_ClipboardPeerSideBySide)->Iterations(1)->Unit(benchmark::kSecond);

// The first search after the start, in its own run: it opens windows, which the figures of the
// start and of the rest above must not see.
static void BM_ClipboardPeerFirstSearch(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("copyq")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        state.SkipWithError("copyq or xdotool is not installed (scripts/setup installs them)");
        return;
    }
    if (const Histories& h = histories(r->server->display()); !h.error.isEmpty()) {
        static const std::string why = h.error.toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    std::map<Peer, std::vector<double>> searches;
    for (auto _ : state) {
        QString error;
        for (int round = 0; round < rounds; ++round) {
            for (Peer peer : round % 2 ? std::array{Peer::copyq, Peer::tovrane} : std::array{Peer::tovrane, Peer::copyq}) {
                const std::optional<double> ms = firstSearchOnce(*r, peer, 10000, &error);
                if (!ms) {
                    static std::string why;
                    why = error.toStdString();
                    state.SkipWithError(why.c_str());
                    return;
                }
                searches[peer].push_back(*ms);
            }
        }
    }
    const double ours = median(searches[Peer::tovrane]);
    const double theirs = median(searches[Peer::copyq]);
    std::fprintf(stderr, "cores %s; load average: %s\n", qPrintable(cores()), qPrintable(loadAverage()));
    const std::string label = "first search \"" + ClipboardHistoryFixture::typedWord().toStdString() + "\", 10000 items (ms)";
    std::fprintf(stderr, "%-44s %12.2f %12.2f %8.2f\n", label.c_str(), ours, theirs, theirs > 0 ? ours / theirs : 0);
    state.counters["tovrane_first_search_ms"] = ours;
    state.counters["copyq_first_search_ms"] = theirs;
    state.counters["ratio_first_search"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ClipboardPeerFirstSearch)->Iterations(1)->Unit(benchmark::kSecond);

// Wakeups at rest alone, with 0 and 10,000 items: CopyQ, Tovrane and Tovrane with its read-out
// off started one after the other and left to rest together in the same minute (at rest they
// hardly compete for the cores), so that all three meet the same machine. Also prints Tovrane's
// wakeups by thread, and each program's memory at the end of the minute.
static void BM_ClipboardPeerAtRest(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("copyq")).isEmpty()) {
        state.SkipWithError("copyq is not installed (scripts/setup installs it)");
        return;
    }
    if (const Histories& h = histories(r->server->display()); !h.error.isEmpty()) {
        static const std::string why = h.error.toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    const QString loadBefore = loadAverage();
    const auto name = [](Peer peer) {
        return peer == Peer::copyq ? "CopyQ" : peer == Peer::tovrane ? "Tovrane" : "Tovrane, read-out off";
    };
    for (auto _ : state) {
        for (int n : {0, 10000}) {
            std::array<Resting, 3> programs;
            programs[0].peer = Peer::copyq;
            programs[1].peer = Peer::tovrane;
            programs[2].peer = Peer::tovraneWithoutReadout;
            for (Resting& program : programs) {
                QString error;
                if (!startResting(*r, program, n, &error)) {
                    for (Resting& started : programs) stop(started.process);
                    static std::string why;
                    why = error.toStdString();
                    state.SkipWithError(why.c_str());
                    return;
                }
            }
            // Past the one-time work that follows the last start (see restFrom).
            std::this_thread::sleep_until(programs.back().started + restFrom);
            for (Resting& program : programs) {
                program.switches = readThreads(program.process.processId());
                program.cpu = cpuSeconds(program.process.processId());
                program.threads = wakeupsByThread(program.process.processId());
            }
            std::this_thread::sleep_for(60s);
            std::fprintf(stderr, "%d items, at rest for a minute (load average %s):\n", n, qPrintable(loadAverage()));
            double copyq = 0;
            for (Resting& program : programs) {
                const double perMinute = wakeupsBetween(program.switches, readThreads(program.process.processId())).total;
                if (program.peer == Peer::copyq) copyq = perMinute;
                // Memory after the minute, at rest: the main process, and all the program's processes.
                std::fprintf(stderr,
                             "  %-24s %6.0f wakeups, %5.2f s processor, ratio %.2f; resident %.1f MB, whole program %.1f MB (%d "
                             "processes)\n",
                             name(program.peer), perMinute, cpuSeconds(program.process.processId()) - program.cpu,
                             copyq > 0 ? perMinute / copyq : 0, procStatus(program.process.processId(), "VmRSS:", false) / 1024.0,
                             wholeProgramMB(program.process.processId()), int(processTree(program.process.processId()).size()));
                for (const auto& [thread, now] : wakeupsByThread(program.process.processId())) {
                    const Switches& before = program.threads[thread];
                    const double woke = now.all - before.all;
                    if (woke > 0)
                        std::fprintf(stderr, "      %-20s %6.0f (%.0f woken, %.0f preempted)\n", qPrintable(thread), woke,
                                     now.voluntary - before.voluntary, woke - (now.voluntary - before.voluntary));
                }
                state.counters[QStringLiteral("%1_%2")
                                   .arg(QString::fromLatin1(name(program.peer))
                                            .replace(QStringLiteral(", "), QStringLiteral("_"))
                                            .replace(QLatin1Char(' '), QLatin1Char('_')))
                                   .arg(n)
                                   .toStdString()]
                    = perMinute;
            }
            for (Resting& program : programs) stop(program.process);
        }
    }
    std::fprintf(stderr, "cores %s; load average before: %s, after: %s\n", qPrintable(cores()), qPrintable(loadBefore),
                 qPrintable(loadAverage()));
}
BENCHMARK(BM_ClipboardPeerAtRest)->Iterations(1)->Unit(benchmark::kSecond);
