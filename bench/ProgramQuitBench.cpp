// The program as a user ends it, on an X server of the benchmark's own, with a clipboard history
// of 200 texts of 1.25 MiB each (250 MiB, under the per-copy limit and the read cap), made from a
// seed chosen at run time and printed: the time from SIGTERM to the process's end once the history
// is loaded and nothing changed, and whether the quit rewrote the history file; and the same right
// after a copy in another program (an image served by xclip) that the program has recorded but not
// yet saved, whether the copy is in the history read back, and the bytes the quit wrote. Goals: within 2 s, nothing
// rewritten; after the copy, within 2 s, the copy kept, the bytes about the copy's.
#include "ClipboardHistoryFixture.h"
#include "ProgramRig.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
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

// The copy is an image served by xclip: the program writes its payload file when it records the
// copy, which tells the benchmark that the copy is in the history; SIGTERM follows at once, well
// inside the half second before the program's own save of the change.
static void BM_ProgramQuitRightAfterACopy(benchmark::State& state)
{
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("no X server of its own (Xvfb)");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        state.SkipWithError("xclip is not installed");
        return;
    }
    constexpr int items = 200;
    constexpr qsizetype bytesEach = qsizetype(1.25 * 1024 * 1024);
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("history of %d texts of %lld bytes from seed %u; load %s\n", items, (long long)bytesEach, seed,
                qPrintable(loadAverage()));
    double rewritten = 0, kept = 0, written = 0;
    int runs = 0;
    for (auto _ : state) {
        Home home;
        const QString folder = home.path() + QStringLiteral("/data/Tovrane/Clipboard");
        ClipboardHistoryFixture::writeLarge(folder, items, bytesEach, seed + unsigned(runs));
        const QString history = folder + QStringLiteral("/history.json");
        const QString journal = folder + QStringLiteral("/history.journal");
        const QProcessEnvironment env = home.environment(r->server->display());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        r->tray->drain();
        const SteadyClock::time_point started = SteadyClock::now();
        process.start(ourProgram(), {});
        QByteArray output;
        const QByteArray loadedLine = QStringLiteral("剪贴板历史已载入：%1 项").arg(items).toUtf8();
        if (!process.waitForStarted() || !waitForLine(process, output, QByteArrayLiteral("权限状态："), started + 120s)
            || !waitForLine(process, output, loadedLine, started + 120s)) {
            state.SkipWithError("the program did not report its launch and the history loaded within 120 s");
            stop(process);
            break;
        }
        std::this_thread::sleep_for(10s);  // what follows the load (the search syllables of 250 MB) settles
        QImage image(64, 48, QImage::Format_RGB32);
        std::mt19937 random(seed + unsigned(runs));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random());
        const QString png = home.path() + QStringLiteral("/copy.png");
        image.save(png);
        const QString blobs = folder + QStringLiteral("/blobs");
        const auto payloads = [&] {
            return QDir(blobs).entryList({QStringLiteral("*.png")}, QDir::Files);  // temporaries begin with a dot
        };
        const QStringList payloadsBefore = payloads();
        const long long before = modified(history);
        const qint64 journalBefore = QFileInfo(journal).size();
        QProcess copier;  // serves the image until it is ended
        copier.setProcessEnvironment(env);
        copier.start(QStringLiteral("xclip"),
                     {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                      QStringLiteral("image/png"), QStringLiteral("-i"), png});
        QString payload;
        for (const SteadyClock::time_point limit = SteadyClock::now() + 60s; payload.isEmpty() && SteadyClock::now() < limit;) {
            for (const QString& name : payloads())
                if (!payloadsBefore.contains(name)) payload = name;
            if (payload.isEmpty()) std::this_thread::sleep_for(2ms);
        }
        if (payload.isEmpty()) {
            state.SkipWithError("the program did not record the copy within 60 s");
            copier.kill();
            copier.waitForFinished();
            stop(process);
            break;
        }
        const SteadyClock::time_point signalled = SteadyClock::now();
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(60000)) {
            state.SkipWithError("the program did not end within 60 s of SIGTERM");
            stop(process);
            break;
        }
        state.SetIterationTime(seconds(SteadyClock::now() - signalled));
        copier.kill();
        copier.waitForFinished();
        const bool whole = modified(history) != before;
        rewritten += whole ? 1 : 0;
        written += double(whole ? QFileInfo(history).size() : QFileInfo(journal).size() - journalBefore);
        {
            SimHost::Scope sim;
            ClipboardStore reader(folder);
            for (const ClipboardItem& item : reader.items()) kept += item.imageFile == payload ? 1 : 0;
        }
        ++runs;
    }
    if (runs == 0) return;
    state.counters["quits_that_rewrote_history"] = rewritten;
    state.counters["copies_kept"] = kept;
    state.counters["bytes_written"] = written / runs;
}
BENCHMARK(BM_ProgramQuitRightAfterACopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
