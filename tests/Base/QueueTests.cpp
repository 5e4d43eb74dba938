#include "Base/Scheduler.h"
#include "Base/ConcurrentQueue.h"
#include "Base/SerialQueue.h"
#include "Base/ThreadPriority.h"
#include "Base/WorkThreads.h"
#include "Base/WorkerProcesses.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

TEST(SerialQueue, RunsWorkInOrderOnOneThreadAndSyncWaits)
{
    SerialQueue queue(QStringLiteral("Tovrane.Test"));
    EXPECT_EQ(queue.name(), QStringLiteral("Tovrane.Test"));
    std::vector<int> order;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            worker = std::this_thread::get_id();
        });
    bool inside = false;
    queue.sync([&] { inside = queue.isCurrent(); });
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_TRUE(inside);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsAtOnce)
{
    SerialQueue queue(QStringLiteral("Tovrane.Test"));
    int ran = 0;
    queue.sync([&] { queue.sync([&] { ++ran; }); });
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, DelayedWorkRunsWhenTheFakeClockReachesIt)
{
    FakeScheduler clock;
    SerialQueue queue(QStringLiteral("Tovrane.Test"), clock);
    std::vector<int> order;
    queue.after(seconds(2), [&] { order.push_back(2); });
    queue.after(seconds(1), [&] { order.push_back(1); });
    clock.advance(0.5);
    queue.sync([] {});
    EXPECT_TRUE(order.empty());
    clock.advance(1.0);
    queue.sync([] {});
    EXPECT_EQ(order, std::vector<int>{1});
    clock.advance(10.0);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// On the system scheduler the queue's thread waits for its timers itself: a timer whose window
// overlaps a later one's runs with it in one wake-up (never before the later one falls due), a
// cancelled timer never runs, and timers left when the queue goes are dropped.
TEST(SerialQueue, TimersOnTheSystemSchedulerRunOnTheQueueAndCoalesceWithinTheirLeeway)
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<char, steady_clock::time_point>> ran;
    std::vector<bool> onQueue;
    int dropped = 0;
    const auto record = [&](SerialQueue& queue, char name) {
        return [&, name] {
            std::lock_guard guard(mutex);
            ran.emplace_back(name, steady_clock::now());
            onQueue.push_back(queue.isCurrent());
            wake.notify_all();
        };
    };
    steady_clock::time_point bDue;
    {
        SerialQueue queue(QStringLiteral("Tovrane.Test"));
        const auto start = steady_clock::now();
        queue.afterWithLeeway(milliseconds(10), std::chrono::seconds(30), record(queue, 'a'));
        // Cancelled on the queue's own thread, which cannot run it in between.
        queue.sync([&] { queue.cancelTimer(queue.afterWithLeeway(Duration::zero(), Duration::zero(), [&] { ++dropped; })); });
        queue.afterWithLeeway(milliseconds(40), Duration::zero(), record(queue, 'b'));
        bDue = start + milliseconds(40);
        queue.afterWithLeeway(hours(1), Duration::zero(), [&] { ++dropped; });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() == 2; }));
    }
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, 'a');
    EXPECT_EQ(ran[1].first, 'b');
    EXPECT_GE(ran[0].second, bDue);
    EXPECT_EQ(onQueue, (std::vector<bool>{true, true}));
    EXPECT_EQ(dropped, 0);
}

TEST(SerialQueue, DelayedWorkOfAGoneQueueIsDropped)
{
    FakeScheduler clock;
    int ran = 0;
    {
        SerialQueue queue(QStringLiteral("Tovrane.Test"), clock);
        queue.after(seconds(1), [&] { ++ran; });
    }
    EXPECT_EQ(clock.advance(2.0), 1);
    EXPECT_EQ(ran, 0);
}

TEST(FakeScheduler, RunsEachPieceAtItsDueTimeIncludingWorkItSchedules)
{
    FakeScheduler clock;
    const Duration start = clock.uptime();
    const WallTime wallStart = clock.wallNow();
    std::vector<double> at;
    clock.schedule(seconds(1), [&] {
        at.push_back(toSeconds(clock.uptime() - start));
        clock.schedule(seconds(1), [&] { at.push_back(toSeconds(clock.uptime() - start)); });
    });
    const auto cancelled = clock.schedule(seconds(1.5), [&] { at.push_back(-1); });
    clock.cancel(cancelled);
    EXPECT_EQ(clock.advance(5.0), 2);
    EXPECT_EQ(at, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(clock.uptime() - start, seconds(5));
    EXPECT_EQ(clock.wallNow() - wallStart, std::chrono::seconds(5));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(MainQueue, AsyncRunsOnTheEventLoopAndAfterFollowsTheFakeClock)
{
    FakeScheduler clock;
    int ran = 0;
    std::thread([&] { MainQueue::async([&] { ran += MainQueue::isCurrent() ? 1 : 100; }); }).join();
    EXPECT_EQ(ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);

    MainQueue::after(
        seconds(3), [&] { ran += 10; }, clock);
    clock.advance(2.9);
    EXPECT_EQ(ran, 1);
    clock.advance(0.1);
    EXPECT_EQ(ran, 11);
}

// On the system scheduler the main thread's leeway timers wait in its own event loop: work whose
// window has opened runs as soon as the loop would wait again, long before the window ends; work
// not yet due stays waiting, and cancelled work never runs.
TEST(MainQueue, LeewayWorkRunsWhenTheLoopWouldWaitOnceItIsDue)
{
    QEventLoop loop;
    std::vector<char> ran;
    const auto hour = std::chrono::hours(1);
    MainQueue::afterWithLeeway(Duration::zero(), hour, [&] {
        ran.push_back('a');
        loop.quit();
    });
    const auto later = MainQueue::afterWithLeeway(hour, hour, [&] { ran.push_back('l'); });
    const auto cancelled = MainQueue::afterWithLeeway(Duration::zero(), hour, [&] { ran.push_back('c'); });
    MainQueue::cancelTimer(cancelled);
    bool stuck = false;
    QTimer::singleShot(30000, &loop, [&] {
        stuck = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_FALSE(stuck);
    EXPECT_EQ(ran, std::vector<char>{'a'});
    MainQueue::cancelTimer(later);
}

TEST(CancellationFlag, CopiesShareTheFlag)
{
    CancellationFlag flag;
    const CancellationFlag copy = flag;
    EXPECT_FALSE(copy.isCancelled());
    flag.cancel();
    EXPECT_TRUE(copy.isCancelled());
}

TEST(SerialQueue, AQueueDestroyedByItsOwnWorkFinishesThatWork)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.Test"));
    SerialQueue* raw = queue.get();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    raw->async([&] {
        queue.reset();  // the queue goes while its thread still runs this work
        std::lock_guard guard(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_EQ(queue, nullptr);
}

TEST(FakeScheduler, SpendingMovesTheClockWithoutRunningWorkAndNeverBack)
{
    FakeScheduler clock;
    const Duration start = clock.uptime();
    int ran = 0;
    clock.schedule(seconds(1), [&] { ++ran; });
    clock.spend(seconds(2));
    EXPECT_EQ(clock.uptime(), start + seconds(2));
    EXPECT_EQ(ran, 0);  // only the test driver's advance runs work
    clock.runDue();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(clock.uptime(), start + seconds(2));

    // Two threads spending at once, many times over: the clock only ever moves forward, and ends
    // at the later of the last targets the two reached.
    std::atomic<bool> backwards{false}, done{false};
    std::thread watcher([&] {
        Duration last = clock.uptime();
        while (!done) {
            const Duration now = clock.uptime();
            if (now < last) backwards = true;
            last = now;
        }
    });
    Duration targetA{}, targetB{};
    auto spender = [&](Duration step, Duration& target) {
        for (int i = 0; i < 2000; ++i) {
            clock.spend(step);
            target = clock.uptime();
        }
    };
    std::thread a(spender, std::chrono::milliseconds(1), std::ref(targetA));
    std::thread b(spender, std::chrono::milliseconds(3), std::ref(targetB));
    a.join();
    b.join();
    done = true;
    watcher.join();
    EXPECT_FALSE(backwards);
    EXPECT_EQ(clock.uptime(), std::max(targetA, targetB));
    EXPECT_GE(clock.uptime(), start + seconds(2) + std::chrono::milliseconds(3 * 2000));
}

TEST(SerialQueue, SyncGivesUpOnAStuckQueueAndTheDroppedWorkNeverRuns)
{
    SerialQueue queue(QStringLiteral("Tovrane.Test.Stuck"));
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    queue.async([&] {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return release; });
    });
    bool ran = false;
    EXPECT_FALSE(queue.sync([&] { ran = true; }, std::chrono::milliseconds(50)));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    wake.notify_all();
    EXPECT_TRUE(queue.sync([] {}));
    EXPECT_FALSE(ran);
}

TEST(SerialQueue, AQualityOfServiceLowersTheThreadsNiceValueAndIOPriority)
{
    struct Case {
        QualityOfService qos;
        int nice;
        int ioLevel;
    };
    // The test thread runs at the process's own priority; the queues' threads start from it.
    const int baseNice = ThreadPriority::currentNice();
    for (const Case& c : {Case{QualityOfService::utility, 5, 4}, Case{QualityOfService::background, 10, 7}}) {
        SerialQueue queue(QStringLiteral("test.qos"), c.qos);
        int nice = 0;
        int io = 0;
        queue.sync([&] {
            nice = ThreadPriority::currentNice();
            io = ThreadPriority::currentIOLevel();
        });
        EXPECT_EQ(nice, std::max(baseNice, c.nice));
        EXPECT_GE(io, c.ioLevel);
    }
    SerialQueue plain(QStringLiteral("test.qos.user"), QualityOfService::userInitiated);
    int nice = -100;
    plain.sync([&] { nice = ThreadPriority::currentNice(); });
    EXPECT_EQ(nice, baseNice);
}

TEST(ConcurrentQueue, RunsWorkOnSeveralThreadsAtOnceAndFinishesItOnDestruction)
{
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable bothInside;
    int inside = 0;
    {
        ConcurrentQueue queue(QStringLiteral("test.concurrent"), 2);
        EXPECT_EQ(queue.threadCount(), 2);
        for (int i = 0; i < 2; ++i)
            queue.async([&] {
                std::unique_lock lock(mutex);
                ++inside;
                bothInside.notify_all();
                // Each waits for the other: only two threads at once let both through.
                EXPECT_TRUE(bothInside.wait_for(lock, std::chrono::seconds(10), [&] { return inside == 2; }));
                ++done;
            });
        for (int i = 0; i < 10; ++i) queue.async([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 12);
}

namespace {

// How many of this process's threads carry `name` (as Linux keeps it: 15 bytes).
int threadsNamed(const QString& name)
{
    const QByteArray wanted = name.toUtf8().left(15);
    int count = 0;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile comm(tasks.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == wanted) ++count;
    }
    return count;
}

// A short idle lifetime for one test, put back after it.
struct ShortIdleLifetime {
    Duration before = WorkThreads::idleLifetime();
    explicit ShortIdleLifetime(Duration lifetime) { WorkThreads::setIdleLifetime(lifetime); }
    ~ShortIdleLifetime() { WorkThreads::setIdleLifetime(before); }
};

}  // namespace

// A queue holds a thread only while it has work or a timer: idle for the lifetime, the thread ends,
// and the next work starts another that keeps the order, answers isCurrent() and is what sync()
// waits for. A timer due well after the lifetime keeps the thread until it has run.
TEST(SerialQueue, TheThreadEndsWhenIdleAndComesBackForWorkAndTimers)
{
    const ShortIdleLifetime lifetime(std::chrono::milliseconds(30));
    const QString name = QStringLiteral("test.idle.serial");
    SerialQueue queue(name);
    EXPECT_EQ(threadsNamed(name), 0);  // nothing started before the first work
    std::vector<int> order;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) queue.async([&, i] { order.push_back(round * 100 + i); });
        bool inside = false;
        ASSERT_TRUE(queue.sync([&] { inside = queue.isCurrent(); }));
        EXPECT_TRUE(inside);
        EXPECT_FALSE(queue.isCurrent());
        ASSERT_TRUE(test_wait::waitUntil([&] { return threadsNamed(name) == 0; }));
    }
    ASSERT_EQ(order.size(), 60u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    std::atomic<bool> fired{false};
    std::atomic<bool> firedOnQueue{false};
    queue.afterWithLeeway(std::chrono::milliseconds(300), std::chrono::milliseconds(10), [&] {
        firedOnQueue = queue.isCurrent();
        fired = true;
    });
    EXPECT_TRUE(test_wait::waitUntil([&] { return fired.load(); }));
    EXPECT_TRUE(firedOnQueue.load());
    EXPECT_TRUE(test_wait::waitUntil([&] { return threadsNamed(name) == 0; }));
}

// Destroyed while its thread is gone, or while the thread is about to go, a queue still runs what
// was queued and never hangs.
TEST(SerialQueue, DestroyedAfterItsThreadEndedItFinishesWhatWasQueued)
{
    const ShortIdleLifetime lifetime(std::chrono::milliseconds(1));
    for (int i = 0; i < 200; ++i) {
        std::atomic<int> ran{0};
        {
            SerialQueue queue(QStringLiteral("test.idle.race"));
            queue.async([&] { ++ran; });
            if (i % 2) {
                ASSERT_TRUE(test_wait::waitUntil([&] { return ran.load() == 1; }));
            }
            queue.async([&] { ++ran; });
        }
        EXPECT_EQ(ran.load(), 2) << "round " << i;
    }
}

TEST(ConcurrentQueue, ThreadsStartWithWorkUpToTheLimitAndEndWhenIdle)
{
    const ShortIdleLifetime lifetime(std::chrono::milliseconds(30));
    const QString name = QStringLiteral("test.idle.pool");
    ConcurrentQueue queue(name, 3);
    EXPECT_EQ(threadsNamed(name), 0);
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool release = false;
    std::atomic<int> done{0};
    for (int i = 0; i < 6; ++i)
        queue.async([&] {
            std::unique_lock lock(mutex);
            ++inside;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --inside;
            ++done;
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside == 3; }));
        EXPECT_EQ(threadsNamed(name), 3);  // the limit, however much work waits
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(test_wait::waitUntil([&] { return done.load() == 6; }));
    ASSERT_TRUE(test_wait::waitUntil([&] { return threadsNamed(name) == 0; }));
    queue.async([&] { ++done; });
    EXPECT_TRUE(test_wait::waitUntil([&] { return done.load() == 7; }));
}

// The thread that launches and reaps worker processes lives while one runs, ends when none does,
// and a later launch starts it again and is reaped as before.
TEST(WorkerProcesses, TheWatchingThreadEndsWhenNothingRunsAndLaunchesAgain)
{
    const ShortIdleLifetime lifetime(std::chrono::milliseconds(30));
    const QString name = QStringLiteral("Tovrane.Workers");
    for (int round = 0; round < 2; ++round) {
        auto launched = WorkerProcesses::launch(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")},
                                                false);
        ASSERT_TRUE(launched);
        EXPECT_EQ(threadsNamed(name), 1);
        ::close(launched->stdinFd);  // the shell's read ends: the worker exits
        EXPECT_TRUE(launched->exit->waitFor(std::chrono::seconds(30)));
        EXPECT_FALSE(launched->exit->bySignal);
        EXPECT_EQ(launched->exit->status, 1);
        ::close(launched->stdoutFd);
        ::close(launched->pidfd);
        EXPECT_TRUE(test_wait::waitUntil([&] { return threadsNamed(name) == 0; })) << "round " << round;
    }
}
