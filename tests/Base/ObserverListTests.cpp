#include "Base/ObserverList.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

TEST(ObserverList, CallsInOrderAndStopsAtCancelOrWhenTheSubscriptionGoes)
{
    ObserverList<int> list;
    std::vector<std::pair<char, int>> seen;
    Subscription a = list.add([&](int v) { seen.emplace_back('a', v); });
    Subscription late;
    {
        Subscription b = list.add([&](int v) {
            seen.emplace_back('b', v);
            // Added during a notification: not called by it. Cancelling itself inside its own call
            // does not wait for itself.
            if (!late) late = list.add([&](int w) { seen.emplace_back('c', w); });
        });
        list.notify(1);
        a.cancel();
        list.notify(2);
    }
    list.notify(3);
    const std::vector<std::pair<char, int>> expected{{'a', 1}, {'b', 1}, {'b', 2}, {'c', 2}, {'c', 3}};
    EXPECT_EQ(seen, expected);
    Subscription self;
    self = list.add([&](int) { self.cancel(); });
    list.notify(4);
    EXPECT_FALSE(self);
}

TEST(ObserverList, CancellingWaitsForACallRunningOnAnotherThreadAndNothingRunsAfter)
{
    ObserverList<> list;
    Gate gate;
    std::atomic<int> afterCancel{0};
    std::atomic<bool> cancelled{false};

    // An owner whose observer would touch it after it is gone.
    struct Owner {
        std::atomic<bool> alive{true};
        Subscription subscription;
    };
    auto owner = std::make_unique<Owner>();
    owner->subscription = list.add([&, o = owner.get()] {
        gate.pass();
        EXPECT_TRUE(o->alive.load());  // the owner is still there while its observer runs
        if (cancelled) ++afterCancel;
    });

    std::thread deliverer([&] { list.notify(); });
    gate.awaitArrival();
    auto destroyed = std::async(std::launch::async, [&] {
        owner->subscription.cancel();
        owner->alive = false;
        cancelled = true;
        owner.reset();
    });
    // The destruction cannot end while the call runs.
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.open();
    destroyed.get();
    deliverer.join();
    list.notify();
    EXPECT_EQ(afterCancel.load(), 0);
}

TEST(ObserverList, AListMayGoBeforeItsSubscriptions)
{
    Subscription s;
    {
        ObserverList<int> list;
        s = list.add([](int) {});
    }
    s.cancel();
    EXPECT_FALSE(s);
}

TEST(Lifetime, GuardedWorkRunsOnlyWhileItLasts)
{
    int runs = 0;
    std::function<void()> work;
    {
        Lifetime lifetime;
        work = lifetime.guard([&] { ++runs; });
        work();
    }
    work();
    EXPECT_EQ(runs, 1);
}
