#include "Base/ParallelFor.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelForTest, RunsEveryIndexAtOnceAndJoins)
{
    constexpr int count = 4;
    // Every worker waits for all the others: this completes only when they really run together.
    std::barrier meet(count);
    std::mutex lock;
    std::set<int> seen;
    std::set<std::thread::id> threads;
    ParallelFor::run(count, [&](int i) {
        meet.arrive_and_wait();
        std::lock_guard guard(lock);
        seen.insert(i);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(threads.size(), 4u);
    EXPECT_TRUE(threads.contains(std::this_thread::get_id()));  // the caller takes part
}

TEST(ParallelForTest, AThrowingBodyStopsAtItsWorker)
{
    std::atomic<int> finished{0};
    EXPECT_NO_THROW(ParallelFor::run(3, [&](int i) {
        if (i == 1) throw std::runtime_error("worker fault");
        if (i == 0) throw 7;
        ++finished;
    }));
    EXPECT_EQ(finished, 1);
    int calls = 0;
    ParallelFor::run(0, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// Runs come one after another, from two threads at once, and from inside a worker: each calls
// every index exactly once, all at the same time, and returns only when they have returned.
TEST(ParallelForTest, RunsAgainConcurrentlyAndNested)
{
    auto check = [](int count) {
        std::barrier meet(count);
        std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
        ParallelFor::run(count, [&](int i) {
            meet.arrive_and_wait();
            ++calls[size_t(i)];
        });
        for (const std::atomic<int>& c : calls) EXPECT_EQ(c.load(), 1);
    };
    for (int round = 0; round < 20; ++round) check(2 + round % 5);
    std::thread other([&] {
        for (int round = 0; round < 20; ++round) check(3);
    });
    for (int round = 0; round < 20; ++round) check(4);
    other.join();
    std::atomic<int> inner{0};
    ParallelFor::run(3, [&](int) { ParallelFor::run(2, [&](int) { ++inner; }); });
    EXPECT_EQ(inner, 6);
}

TEST(ParallelForTest, RunsInAChildMadeByForkAfterTheWorkersWereKept)
{
    std::atomic<int> calls{0};
    ParallelFor::run(3, [&](int) { ++calls; });
    ASSERT_EQ(calls, 3);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // a child waiting for workers it does not have ends here
        std::atomic<int> inChild{0};
        ParallelFor::run(3, [&](int) { ++inChild; });
        ::_exit(inChild == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST(ParallelForTest, ActiveProcessorsFollowTheAffinity)
{
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(ParallelFor::activeProcessorCount(), CPU_COUNT(&set));
}

}  // namespace
