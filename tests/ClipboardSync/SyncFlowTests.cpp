#include "ClipboardSync/SyncFlow.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/eventfd.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A flow as the service keeps one: a step and a count of resumptions, also kept outside the flow
// so that a test can count them after the flow is gone.
class CountingFlow : public SyncFlow {
public:
    explicit CountingFlow(SyncNetQueue& queue, std::atomic<int>* outside = nullptr) : SyncFlow(queue), m_outside(outside) { }
    std::atomic<int> resumed{0};
    std::atomic<int> timedOut{0};
    std::atomic<int> step{0};

    std::function<void(int)> waitForValue(std::optional<Duration> timeout)
    {
        return wait<int>(timeout, [this](std::optional<int> value) {
            if (m_outside) ++*m_outside;
            ++resumed;
            if (!value) ++timedOut;
            step = value.value_or(-1);
        });
    }

private:
    std::atomic<int>* m_outside = nullptr;
};

void drain(SyncNetQueue& queue)
{
    ASSERT_TRUE(queue.sync([] {}));
}

}  // namespace

TEST(SyncNetQueue, RunsInOrderAndTakesItsTimersFromTheScheduler)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) queue.async([&order, i] { order.push_back(i); });
    bool refused = true;
    queue.sync([&] { refused = !queue.sync([] {}); });
    EXPECT_TRUE(refused) << "sync from the queue itself is refused";
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    std::atomic<int> fired{0};
    std::atomic<bool> onQueue{false};
    queue.after(seconds(60), [&] {
        onQueue = queue.isCurrent();
        ++fired;
    });
    const auto cancelled = queue.after(seconds(30), [&] { fired += 100; });
    queue.cancel(cancelled);
    clock.advance(59.9);
    drain(queue);
    EXPECT_EQ(fired, 0);
    clock.advance(0.1);
    drain(queue);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onQueue);

    // A timer that fell due but is cancelled on the queue before its work ran does not run.
    std::atomic<int> late{0};
    SyncNetQueue::TimerId id = 0;
    queue.sync([&] { id = queue.after(seconds(1), [&] { ++late; }); });
    // The queue is held busy while the timer falls due (its work queued behind) and is cancelled.
    Gate busy;
    queue.async([&] { busy.pass(); });
    busy.awaitArrival();
    clock.advance(1);
    queue.cancel(id);
    busy.open();
    drain(queue);
    EXPECT_EQ(late, 0);
}

TEST(SyncNetQueue, WatchesSocketsUntilUnwatched)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Outcome<std::uint32_t> ready;
    SyncNetQueue::WatchId watch = 0;
    queue.sync([&] {
        watch = queue.watch(fd, EPOLLIN, [&, fd](std::uint32_t events) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
            ready.set(events);
        });
    });
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), ssize_t(sizeof one));
    const auto events = ready.wait();
    ASSERT_TRUE(events);
    EXPECT_TRUE(*events & EPOLLIN);
    std::size_t count = 0;
    queue.sync([&] {
        queue.unwatch(watch);
        count = queue.watchCount();
    });
    EXPECT_EQ(count, 0u);
    ::close(fd);
}

TEST(SyncFlow, ACompletionAndATimeOutThatRaceResumeTheFlowOnce)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    for (int round = 0; round < 200; ++round) {
        auto flow = std::make_shared<CountingFlow>(queue);
        std::function<void(int)> done;
        queue.sync([&] { done = flow->waitForValue(seconds(5)); });
        // The completion arrives from the queue while another thread makes the time-out fall due.
        std::thread timer([&] { clock.advance(5); });
        queue.async([done] { done(7); });
        timer.join();
        drain(queue);
        drain(queue);
        EXPECT_EQ(flow->resumed, 1) << "round " << round;
        EXPECT_TRUE(flow->step == 7 || flow->timedOut == 1);
    }
}

TEST(SyncFlow, CancellingDuringATimedWaitEndsTheFlowWithoutItsCompletion)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    auto flow = std::make_shared<CountingFlow>(queue);
    std::function<void(int)> done;
    queue.sync([&] { done = flow->waitForValue(seconds(60)); });
    EXPECT_EQ(clock.pending(), 1u);
    flow->cancel();
    EXPECT_EQ(clock.pending(), 0u) << "the time-out is dropped with the flow's cancellation";
    queue.async([done] { done(1); });
    clock.advance(61);
    drain(queue);
    EXPECT_EQ(flow->resumed, 0);
}

TEST(SyncFlow, ACallbackAfterItsOwnerIsGoneDoesNothing)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    std::atomic<int> resumed{0};
    std::function<void(int)> done;
    std::function<void(int)> untimed;
    {
        // Made with `new` so that its memory goes with it (AddressSanitizer sees any later touch).
        std::shared_ptr<CountingFlow> flow(new CountingFlow(queue, &resumed));
        queue.sync([&] {
            done = flow->waitForValue(seconds(10));
            untimed = flow->waitForValue(std::nullopt);
        });
    }  // the service drops the flow while both waits are pending
    queue.async([done, untimed] {
        done(3);
        untimed(4);
    });
    clock.advance(11);
    drain(queue);
    EXPECT_EQ(resumed, 0);

    // A hop to the main thread after the flow is gone does nothing either.
    std::atomic<int> steps{0};
    {
        std::shared_ptr<CountingFlow> flow(new CountingFlow(queue));
        flow->onMain<int>([&] { return ++steps; }, [&](int) { ++steps; });
    }
    QCoreApplication::processEvents();
    drain(queue);
    EXPECT_EQ(steps, 0);
}

TEST(SyncFlow, AStepOnTheMainThreadComesBackOnTheQueue)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    auto flow = std::make_shared<CountingFlow>(queue);
    std::atomic<bool> stepOnMain{false};
    Outcome<bool> back;
    flow->onMain<int>(
        [&] {
            stepOnMain = MainQueue::isCurrent();
            return 5;
        },
        [&](int value) { back.set(value == 5 && queue.isCurrent()); });
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return back.arrived();
    }));
    EXPECT_TRUE(stepOnMain);
    EXPECT_EQ(back.wait(), true);
}
