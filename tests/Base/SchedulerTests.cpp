#include "Base/Scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Runs `work` on the system timer thread and waits until it has run.
bool runOnTimerThread(Scheduler& scheduler, std::function<void()> work = {})
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    scheduler.schedule(Duration::zero(), [done, work = std::move(work)] {
        if (work) work();
        done->set_value();
    });
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

}  // namespace

// The timer thread sleeps until the earliest due time. Cancelling exactly that entry while it
// sleeps (a timer destroyed at quit does so) must leave the thread nothing of the erased entry to
// read when it wakes; an address-sanitizer build reports any such read.
TEST(SystemScheduler, CancellingTheEntryBeingWaitedOnLeavesTheTimerThreadSound)
{
    Scheduler& scheduler = Scheduler::system();
    for (int round = 0; round < 50; ++round) {
        bool fired = false;
        const auto far = scheduler.schedule(std::chrono::hours(1), [&fired] { fired = true; });
        // Once this has run, the timer thread goes back to sleep on the far entry.
        ASSERT_TRUE(runOnTimerThread(scheduler));
        scheduler.cancel(far);
        // New work wakes the thread, which then finds the far entry gone.
        ASSERT_TRUE(runOnTimerThread(scheduler));
        EXPECT_FALSE(fired);
    }
}

// Work with a leeway may wait up to the end of its window for other work to fall due, so that both
// run in one wake-up of the timer thread; work without one runs at its due time. Here the window
// of `lenient` (20 ms to 20 s) holds the due time of `strict` (300 ms): the thread sleeps until
// 300 ms and runs both then, `lenient` first as it fell due first.
TEST(SystemScheduler, WorkWithLeewayRunsInTheWakeUpOfLaterWorkInsideItsWindow)
{
    using Clock = std::chrono::steady_clock;
    Scheduler& scheduler = Scheduler::system();
    ASSERT_TRUE(runOnTimerThread(scheduler));  // the thread is idle and waiting
    std::mutex mutex;
    std::vector<std::pair<char, Clock::time_point>> ran;
    std::promise<void> bothRan;
    const auto note = [&](char name) {
        std::lock_guard guard(mutex);
        ran.emplace_back(name, Clock::now());
        if (ran.size() == 2) bothRan.set_value();
    };
    const Clock::time_point start = Clock::now();
    scheduler.scheduleWithLeeway(std::chrono::milliseconds(20), std::chrono::seconds(20), [&] { note('L'); });
    scheduler.schedule(std::chrono::milliseconds(300), [&] { note('S'); });
    ASSERT_EQ(bothRan.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::lock_guard guard(mutex);
    EXPECT_EQ(ran[0].first, 'L');
    EXPECT_EQ(ran[1].first, 'S');
    EXPECT_GE(ran[0].second - start, std::chrono::milliseconds(300));
}

// Leeway never delays work past its own window, whatever else waits: with nothing else due inside
// it, work runs at the end of its window, long before a far timer.
TEST(SystemScheduler, WorkWithLeewayRunsByTheEndOfItsWindowWhenNothingElseFallsDue)
{
    Scheduler& scheduler = Scheduler::system();
    bool farRan = false;
    const auto far = scheduler.schedule(std::chrono::hours(1), [&farRan] { farRan = true; });
    std::promise<void> ran;
    const auto start = std::chrono::steady_clock::now();
    scheduler.scheduleWithLeeway(std::chrono::milliseconds(10), std::chrono::milliseconds(100), [&ran] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    scheduler.cancel(far);
    EXPECT_FALSE(farRan);
}
