// The program at rest and at its start, beside the least Qt tray program (tovrane_bare_tray, built
// in the same run) and CopyQ, on the same pinned cores and the same X server whose tray is the
// benchmark:
//   - start to the status item asking the tray to dock it, and the resident memory 5 s later, for
//     ours (a new user's empty home) and the bare tray program, in alternating rounds, with an
//     xterm in front as a user's desktop has some window; the ratios ours ÷ bare;
//   - at rest, all of them running side by side (ours with its performance read-out, as a new user
//     has it, and with the read-out off; CopyQ; the bare program): over the minute from 60 s after
//     the start, the wakeups of every thread, counted from outside as a user's tools do them (each
//     thread's voluntary and involuntary context switches in /proc/<pid>/task/*/status, matched by
//     thread id: a thread that came in the minute counts with all its switches, one that ended
//     counts one); the threads at the start and the end of the minute; the resident memory at both
//     ends.
// Goals: start and memory at most 1.25 × the bare program; with the read-out off no wakeup in the
// minute, with it on one a tick (every 5 s); at most 8 threads at rest; no growth of the memory.
// The cores come from TOVRANE_BENCH_CORES ("2,3" when unset).
#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace ProgramRig;
using namespace std::chrono_literals;

namespace {

constexpr int startRounds = 7;
constexpr auto restFrom = 60s;  // after the start: the minute at rest begins
constexpr auto restFor = 60s;

QString bareTray() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tovrane_bare_tray")); }

double residentMB(qint64 pid) { return procStatus(pid, "VmRSS:", false) / 1024.0; }

// One program started on the pinned cores in a home of its own, docked in the benchmark's tray.
struct Started {
    QString label;
    std::unique_ptr<Home> home = std::make_unique<Home>();
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    SteadyClock::time_point at;
    double dockMs = -1;
    std::vector<ThreadUse> atIcon;  // the threads as the icon asked to dock
};

bool start(Rig& r, Started& s, const QString& program, bool readoutOff, QString* error)
{
    if (readoutOff && !switchReadoutOff(*s.home)) {
        *error = QStringLiteral("cannot write the settings of %1").arg(s.label);
        return false;
    }
    s.process->setProcessEnvironment(s.home->environment(r.server->display()));
    s.process->setProcessChannelMode(QProcess::MergedChannels);
    r.tray->drain();
    s.at = SteadyClock::now();
    s.process->start(QStringLiteral("taskset"), {QStringLiteral("-c"), cores(), program});
    if (!s.process->waitForStarted() || !r.tray->waitForDock(s.at + 30s)) {
        *error = QStringLiteral("%1 did not ask to dock within 30 s").arg(s.label);
        return false;
    }
    s.dockMs = seconds(SteadyClock::now() - s.at) * 1000;
    s.atIcon = threadUse(s.process->processId());
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void skip(benchmark::State& state, const QString& why)
{
    static std::string kept;
    kept = why.toStdString();
    state.SkipWithError(kept.c_str());
}

// The threads of a first start as its icon asked to dock: who had run how long and touched how
// many new pages.
void printThreads(const Started& s)
{
    double cpu = 0, faults = 0;
    for (const ThreadUse& t : s.atIcon) {
        cpu += t.cpuMs;
        faults += t.minorFaults;
    }
    std::fprintf(stderr, "%s at the icon: %zu threads, %.1f ms of processor time, %.0f page faults\n", qPrintable(s.label),
                 s.atIcon.size(), cpu, faults);
    for (const ThreadUse& t : s.atIcon)
        std::fprintf(stderr, "  %-16s %7.2f ms %6.0f faults\n", qPrintable(t.name), t.cpuMs, t.minorFaults);
}

// An xterm, active, on the rig's desktop; its process id, 0 when none became active in 10 s.
int startFrontWindow(Rig& r)
{
    const int pid = r.server->spawn({QStringLiteral("xterm")});
    const auto deadline = SteadyClock::now() + 10s;
    while (SteadyClock::now() < deadline) {
        if (!r.server->xdotool({QStringLiteral("getactivewindow")}).trimmed().isEmpty()) return pid;
        std::this_thread::sleep_for(50ms);
    }
    r.server->kill(pid);
    return 0;
}

}  // namespace

static void BM_ProgramBesideABareTray(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) return skip(state, QStringLiteral("no X server of its own (Xvfb)"));
    const QString loadBefore = loadAverage();
    std::vector<double> ourDock, bareDock, ourMemory, bareMemory;
    const int front = startFrontWindow(*r);
    if (!front) return skip(state, QStringLiteral("no xterm became the active window"));
    for (auto _ : state) {
        for (int round = 0; round < startRounds; ++round) {
            // Alternate which program goes first, so that neither always meets a warmer cache.
            for (int k = 0; k < 2; ++k) {
                const bool isOurs = (round + k) % 2 == 0;
                Started s;
                s.label = isOurs ? QStringLiteral("Tovrane") : QStringLiteral("the bare tray program");
                QString error;
                if (!start(*r, s, isOurs ? ourProgram() : bareTray(), false, &error)) {
                    r->server->kill(front);
                    return skip(state, error);
                }
                std::this_thread::sleep_for(5s);
                if (round == 0) printThreads(s);
                (isOurs ? ourDock : bareDock).push_back(s.dockMs);
                (isOurs ? ourMemory : bareMemory).push_back(residentMB(s.process->processId()));
                stop(*s.process);
            }
        }
    }
    r->server->kill(front);
    std::fprintf(stderr, "cores %s; an xterm in front; load average before: %s, after: %s\n", qPrintable(cores()),
                 qPrintable(loadBefore), qPrintable(loadAverage()));
    const auto line = [&](const char* name, double o, double b, const char* counter) {
        std::fprintf(stderr, "%-38s Tovrane %9.1f   bare Qt tray %9.1f   ratio %5.2f\n", name, o, b, b > 0 ? o / b : 0);
        state.counters[counter] = b > 0 ? o / b : 0;
    };
    line("start -> tray icon (ms, median)", median(ourDock), median(bareDock), "ratio_start");
    line("resident memory 5 s later (MB, median)", median(ourMemory), median(bareMemory), "ratio_memory");
}
BENCHMARK(BM_ProgramBesideABareTray)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_ProgramAtRest(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) return skip(state, QStringLiteral("no X server of its own (Xvfb)"));
    const bool haveCopyq = !QStandardPaths::findExecutable(QStringLiteral("copyq")).isEmpty();
    const QString loadBefore = loadAverage();
    std::vector<Started> programs(haveCopyq ? 4 : 3);
    programs[0].label = QStringLiteral("Tovrane");
    programs[1].label = QStringLiteral("Tovrane, read-out off");
    programs[2].label = QStringLiteral("bare Qt tray");
    if (haveCopyq) programs[3].label = QStringLiteral("CopyQ");
    for (auto _ : state) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const QString program = i < 2 ? ourProgram() : i == 2 ? bareTray() : QStringLiteral("copyq");
            QString error;
            if (!start(*r, programs[i], program, i == 1, &error)) return skip(state, error);
        }
        // All rest together: the minute from 60 s after the last one started.
        std::this_thread::sleep_until(programs.back().at + restFrom);
        std::vector<ThreadReadings> before, after;
        std::vector<double> memoryBefore, memoryAfter;
        for (Started& s : programs) {
            before.push_back(readThreads(s.process->processId()));
            memoryBefore.push_back(residentMB(s.process->processId()));
        }
        std::this_thread::sleep_for(restFor);
        for (Started& s : programs) {
            after.push_back(readThreads(s.process->processId()));
            memoryAfter.push_back(residentMB(s.process->processId()));
        }
        std::fprintf(stderr, "cores %s; load average before: %s, after: %s\n", qPrintable(cores()), qPrintable(loadBefore),
                     qPrintable(loadAverage()));
        std::fprintf(stderr, "%-24s %18s %16s %22s\n", "at rest, one minute", "wakeups", "threads", "resident memory (MB)");
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const Wakeups w = wakeupsBetween(before[i], after[i]);
            std::fprintf(stderr, "%-24s %18.0f %7zu -> %-6zu %10.1f -> %-8.1f\n", qPrintable(programs[i].label), w.total,
                         before[i].size(), after[i].size(), memoryBefore[i], memoryAfter[i]);
            for (const auto& [name, count] : w.byName) std::fprintf(stderr, "    %-28s %6.0f\n", qPrintable(name), count);
            const QString key = QString(programs[i].label).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
            state.counters[qPrintable(key + QStringLiteral("_wakeups_per_minute"))] = w.total;
            state.counters[qPrintable(key + QStringLiteral("_threads"))] = double(after[i].size());
            state.counters[qPrintable(key + QStringLiteral("_memory_growth_MB"))] = memoryAfter[i] - memoryBefore[i];
        }
        for (Started& s : programs) stop(*s.process);
    }
}
BENCHMARK(BM_ProgramAtRest)->Iterations(1)->Unit(benchmark::kSecond);
