// Tovrane beside CopyQ, the clipboard manager that Linux users run, in one run on the same two
// pinned processor cores and the same X server: both start with the same history of 0, 1,000 and
// 10,000 generated texts, each written in the program's own format (ours as history.json, CopyQ's
// through its own command line, `copyq add`, in a setup phase whose data folder every run copies).
// Figures, each the median of the rounds, and the ratio Tovrane ÷ CopyQ:
//   - start to the status item asking the tray to dock it (the benchmark is the tray);
//   - start to the history loaded: our log line against `copyq count` first answering the count;
//   - resident memory of the whole program 5 s after the load, and per stored item
//     ((10,000 items − 0 items) ÷ 10,000);
//   - at rest with 10,000 items: context switches of all threads and processor time over 60 s.
// Goal: every ratio ≤ 1.0. The cores come from TOVRANE_BENCH_CORES ("2,3" when unset); the machine
// load is printed before and after, since other work on those cores moves every figure.
#include "ClipboardHistoryFixture.h"
#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ProgramRig;
using namespace std::chrono_literals;

namespace {

enum class Peer { tovrane, copyq };
constexpr std::array<int, 3> historySizes{0, 1000, 10000};
constexpr int rounds = 3;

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

bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to});
    return cp.waitForFinished(60000) && cp.exitCode() == 0;
}

// Runs the CopyQ client with `arguments` against the server of `home`, pinned to the cores; its
// output, or none when it failed.
std::optional<QByteArray> copyqClient(const Home& home, const QString& display, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess client;
    client.setProcessEnvironment(home.environment(display));
    client.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cores(), QStringLiteral("copyq")} + arguments);
    if (!client.waitForFinished(timeoutMs) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return std::nullopt;
    return client.readAllStandardOutput();
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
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
    bool ok = count && copyqClient(home, display, {QStringLiteral("config"), QStringLiteral("maxitems"), QString::number(std::max<qsizetype>(texts.size(), 200))});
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

struct Reading {
    double dockMs = 0;
    double loadedMs = 0;
    double residentMB = 0;
    double wakeupsPerMinute = -1;
    double cpuSecondsPerMinute = -1;
};

// One start of `peer` with the history of `n` items; at rest for a minute when `rest`.
std::optional<Reading> startOnce(Rig& r, Peer peer, int n, bool rest, QString* error)
{
    const Histories& h = histories(r.server->display());
    Home home;
    if (!copyTree(peer == Peer::tovrane ? h.oursFor(n) : h.theirsFor(n), home.path())) {
        *error = QStringLiteral("cannot copy the history");
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(home.environment(r.server->display()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = peer == Peer::tovrane ? ourProgram() : QStringLiteral("copyq");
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
    if (peer == Peer::tovrane) {
        QByteArray output;
        loaded = waitForLine(process, output, QStringLiteral("剪贴板历史已载入：%1 项").arg(n).toUtf8(), started + 60s);
    } else {
        while (!loaded && SteadyClock::now() < started + 60s) {
            const std::optional<QByteArray> count = copyqClient(home, r.server->display(), {QStringLiteral("count")});
            if (count && count->trimmed().toLongLong() == n) loaded = SteadyClock::now();
            else std::this_thread::sleep_for(10ms);  // leaves the cores to the starting server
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
    if (rest) {
        const double switches = wakeups(process.processId());
        const double cpu = cpuSeconds(process.processId());
        std::this_thread::sleep_for(60s);
        reading.wakeupsPerMinute = wakeups(process.processId()) - switches;
        reading.cpuSecondsPerMinute = cpuSeconds(process.processId()) - cpu;
    }
    stop(process);
    return reading;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

} // namespace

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
        for (int round = 0; round < rounds; ++round) {
            for (int n : historySizes) {
                // Alternate which program goes first, so that neither always meets a warmer cache.
                const std::array<Peer, 2> order = round % 2 ? std::array{Peer::copyq, Peer::tovrane} : std::array{Peer::tovrane, Peer::copyq};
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
    const auto perItem = [&](Peer peer) {
        return (figure(peer, 10000, &Reading::residentMB) - figure(peer, 0, &Reading::residentMB)) * 1024 * 1024 / 10000;
    };
    line(QStringLiteral("memory per stored item (B)"), perItem(Peer::tovrane), perItem(Peer::copyq), "ratio_per_item");
    line(QStringLiteral("wakeups at rest, 10000 items (per minute)"), figure(Peer::tovrane, 10000, &Reading::wakeupsPerMinute),
         figure(Peer::copyq, 10000, &Reading::wakeupsPerMinute), "ratio_wakeups");
    const double oursCpu = figure(Peer::tovrane, 10000, &Reading::cpuSecondsPerMinute);
    const double theirCpu = figure(Peer::copyq, 10000, &Reading::cpuSecondsPerMinute);
    std::fprintf(stderr, "%-44s %12.2f %12.2f\n", "processor time at rest, 10000 items (s/min)", oursCpu, theirCpu);
    state.counters["tovrane_cpu_s_per_min_at_rest"] = oursCpu;
    state.counters["copyq_cpu_s_per_min_at_rest"] = theirCpu;
}
BENCHMARK(BM_ClipboardPeerSideBySide)->Iterations(1)->Unit(benchmark::kSecond);
