// The program as a user ends it, on an X server of the benchmark's own, with a clipboard history
// of 200 texts of 1.25 MiB each (250 MiB, under the per-copy limit and the read cap), made from a
// seed chosen at run time and printed: the time from SIGTERM to the process's end once the history
// is loaded and nothing changed, and whether the quit rewrote the history file. Goal: within 2 s,
// nothing rewritten.
#include "ClipboardHistoryFixture.h"
#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

using namespace ProgramRig;
using namespace std::chrono_literals;

namespace {

// The modification time of a file in nanoseconds, 0 when it is missing.
long long modified(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return (long long)info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

}  // namespace

static void BM_ProgramQuitWithLargeHistory(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return;
    }
    constexpr int items = 200;
    constexpr qsizetype bytesEach = qsizetype(1.25 * 1024 * 1024);
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("history of %d texts of %lld bytes from seed %u\n", items, (long long)bytesEach, seed);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../Tovrane.app/Contents/MacOS/Tovrane"));
    double historyMB = 0, rewritten = 0;
    int runs = 0;
    for (auto _ : state) {
        Home home;
        const QString folder = home.path() + QStringLiteral("/data/Tovrane/Clipboard");
        historyMB = double(ClipboardHistoryFixture::writeLarge(folder, items, bytesEach, seed + unsigned(runs))) / 1e6;
        const QString history = folder + QStringLiteral("/history.json");
        QProcess process;
        process.setProcessEnvironment(home.environment(r->server->display()));
        process.setProcessChannelMode(QProcess::MergedChannels);
        r->tray->drain();
        const SteadyClock::time_point started = SteadyClock::now();
        process.start(program, {});
        QByteArray output;
        const QByteArray loadedLine = QStringLiteral("剪贴板历史已载入：%1 项").arg(items).toUtf8();
        if (!process.waitForStarted() || !waitForLine(process, output, loadedLine, started + 120s)) {
            state.SkipWithError("the history was not reported loaded within 120 s");
            break;
        }
        // What follows the load (the search syllables of 250 MB) settles first.
        std::this_thread::sleep_for(10s);
        const long long before = modified(history);
        const SteadyClock::time_point signalled = SteadyClock::now();
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(60000)) {
            state.SkipWithError("the program did not end within 60 s of SIGTERM");
            process.kill();
            process.waitForFinished();
            break;
        }
        state.SetIterationTime(seconds(SteadyClock::now() - signalled));
        rewritten += modified(history) != before ? 1 : 0;
        ++runs;
    }
    if (runs == 0) return;
    state.counters["history_MB"] = historyMB;
    state.counters["quits_that_rewrote_history"] = rewritten;
}
BENCHMARK(BM_ProgramQuitWithLargeHistory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
