#include "Base/Scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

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

} // namespace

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
