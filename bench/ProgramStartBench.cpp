// The program as a user starts it, on an X server of the benchmark's own, with a clipboard history
// of 0, 1,000 and 10,000 generated texts: the time from starting the process to its status item
// asking the system tray to dock it (the benchmark itself is the tray), to the history's load
// reported in its log, the resident memory once loaded, and the wakeups per minute at rest after
// that (context switches of all its threads, from /proc). Goals on this machine: the status item at
// 10,000 items within 1.1 times the empty start; no wakeups at rest.
#include "ClipboardHistoryFixture.h"
#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace ProgramRig;
using namespace std::chrono_literals;

namespace {

// A user's home with a generated history.
struct HistoryHome : Home {
    explicit HistoryHome(int items)
    {
        if (items > 0) ClipboardHistoryFixture::write(path() + QStringLiteral("/data/Tovrane/Clipboard"), items);
    }
};

}  // namespace

static void BM_ProgramStart(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return;
    }
    const int items = int(state.range(0));
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../Tovrane.app/Contents/MacOS/Tovrane"));
    double loadedSeconds = 0, residentMB = 0, wakeupsPerMinute = 0, switchesBefore = 0;
    int runs = 0;
    for (auto _ : state) {
        HistoryHome home(items);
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
        const ThreadReadings before = readThreads(process.processId());
        for (const auto& [tid, thread] : before) switchesBefore += thread.switches;
        std::this_thread::sleep_for(15s);
        wakeupsPerMinute = wakeupsBetween(before, readThreads(process.processId())).total * 4.0;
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
