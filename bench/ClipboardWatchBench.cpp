// The main thread while the clipboard watcher meets another program's clipboard on X11 (an Xvfb of
// the benchmark's own): first an owner that never answers, then a 50 MB text, then an ordinary copy.
// Prints the longest stall of the main thread (how late a round trip to it came back, asked every
// 5 ms from another thread) and the time the ordinary copy took to reach the history, for the
// watcher as built (change reports, reads on the pasteboard's own connection and thread) and for
// the former way (a poll every 1.5 s reading through Qt's clipboard on the main thread).
// Goal on this machine: longest stall under 50 ms.
#include "Base/SerialQueue.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/ClipboardWatcher.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimHost.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

XServer* server = nullptr;

// The Linux clipboard as it was read before: on the main thread, with no reports and no reads
// elsewhere.
class MainThreadReads final : public Pasteboard {
public:
    explicit MainThreadReads(std::shared_ptr<Pasteboard> inner) : m_inner(std::move(inner)) { }
    QString name() const override { return m_inner->name(); }
    std::int64_t changeCount() const override { return m_inner->changeCount(); }
    QStringList types() const override { return m_inner->types(); }
    std::vector<PasteboardItem> items() const override { return m_inner->items(); }
    std::size_t itemCount() const override { return m_inner->itemCount(); }
    std::optional<std::int64_t> write(const std::vector<PasteboardItem>& items) override { return m_inner->write(items); }
    std::optional<QByteArray> data(const QString& type) const override { return m_inner->data(type); }
    std::vector<QUrl> fileURLs() const override { return m_inner->fileURLs(); }

private:
    std::shared_ptr<Pasteboard> m_inner;
};

// Asks the main thread for a round trip every 5 ms from a thread of its own and keeps the latest
// answer's delay.
class StallMeter {
public:
    StallMeter()
        : m_thread([this] {
              while (!m_stop) {
                  const auto sent = Clock::now();
                  m_pending.fetch_add(1);
                  MainQueue::async([this, sent] {
                      const auto late = Clock::now() - sent;
                      auto longest = m_longest.load();
                      while (late.count() > longest && !m_longest.compare_exchange_weak(longest, late.count())) { }
                      m_pending.fetch_sub(1);
                  });
                  std::this_thread::sleep_for(5ms);
              }
          })
    {
    }
    ~StallMeter()
    {
        m_stop = true;
        m_thread.join();
        while (m_pending.load() > 0) QCoreApplication::processEvents();
    }
    double longestMs() const { return double(m_longest.load()) / 1e6; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pending{0};
    std::atomic<Clock::rep> m_longest{0};
    std::thread m_thread;
};

// Runs the main thread's events until `done` or `limit` has passed (the stall meter's round trips
// wake it every 5 ms).
void runFor(Clock::duration limit, const std::function<bool()>& done = {})
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<QProcess> xclip(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server->display());
    process->setProcessEnvironment(env);
    process->start(QStringLiteral("xclip"),
                   QStringList{QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")} + arguments);
    process->waitForStarted();
    return process;
}

void watchHostileOwners(benchmark::State& state, bool asBuilt)
{
    QTemporaryDir temp;
    const QString large = temp.filePath(QStringLiteral("large.txt"));
    {
        QFile file(large);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(large));
        const QByteArray block(1 << 20, 'z');
        for (int i = 0; i < 50; ++i) file.write(block.constData(), 1'000'000);
    }
    for (auto _ : state) {
        SimHost::Scope sim;
        ClipboardStore store(temp.filePath(QStringLiteral("Clipboard")));
        std::shared_ptr<Pasteboard> system = makeLinuxPasteboard();
        std::shared_ptr<Pasteboard> board = asBuilt ? system : std::make_shared<MainThreadReads>(system);
        ClipboardWatcher watcher(store, board, [] { return ClipboardConfig{}; });
        watcher.start();
        QTimer poll;  // the former way: a check every 1.5 s on the main thread
        if (!asBuilt) {
            QObject::connect(&poll, &QTimer::timeout, [&] { watcher.check(); });
            poll.start(1500);
        }
        const auto recorded = [&](const QString& text) {
            for (const ClipboardItem& item : store.items())
                if (item.text == text) return true;
            return false;
        };

        double recordedAfterMs = -1;
        double longest = 0;
        {
            StallMeter meter;
            const int silent = server->spawn(
                {QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/X11/tovrane_x11_silent_owner")});
            runFor(asBuilt ? 2s : 8s);
            auto fifty = xclip({large});
            runFor(asBuilt ? 3s : 12s);
            const auto copied = Clock::now();
            auto ordinary = xclip({});
            ordinary->write("after");
            ordinary->closeWriteChannel();
            runFor(30s, [&] { return recorded(QStringLiteral("after")); });
            if (recorded(QStringLiteral("after")))
                recordedAfterMs = std::chrono::duration<double, std::milli>(Clock::now() - copied).count();
            server->kill(silent);
            longest = meter.longestMs();
        }
        state.counters["longest_stall_ms"] = longest;
        state.counters["ordinary_copy_recorded_ms"] = recordedAfterMs;
        state.counters["items"] = double(store.items().size());
    }
}

void BM_ClipboardWatchAsBuilt(benchmark::State& state) { watchHostileOwners(state, true); }
void BM_ClipboardWatchMainThreadReadsBefore(benchmark::State& state) { watchHostileOwners(state, false); }

BENCHMARK(BM_ClipboardWatchAsBuilt)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipboardWatchMainThreadReadsBefore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QString why;
    auto started = XServer::start(&why);
    if (!started) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(why));
        return 1;
    }
    server = started.get();
    qputenv("DISPLAY", server->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
