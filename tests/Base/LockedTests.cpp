#include "Base/Locked.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

TEST(Locked, ConcurrentIncrementsLoseNothing)
{
    Locked<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([counter]() mutable {
            for (int i = 0; i < 1000; ++i) counter.withLock([](int& v) { ++v; });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.read(), 4000);
}

TEST(Locked, ReadNeverSeesAMixOfTwoWrites)
{
    struct Pair {
        std::string a;
        std::string b;
    };
    Locked<Pair> cell(Pair{"x", "x"});
    std::atomic<bool> stop = false;
    std::atomic<int> mixed = 0;
    std::thread reader([&] {
        while (!stop) {
            const Pair p = cell.read();
            if (p.a != p.b) ++mixed;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const std::string v = std::to_string(i) + std::string(64, 'z');
        cell.write(Pair{v, v});
    }
    stop = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

TEST(Locked, CopiesShareOneCellAndOptionalsHoldNothing)
{
    Locked<std::optional<int>> cell(5);
    Locked<std::optional<int>> other = cell;
    other.write(std::nullopt);
    EXPECT_FALSE(cell.read().has_value());
    const int bumped = cell.withLock([](std::optional<int>& v) {
        v = 7;
        return *v + 1;
    });
    EXPECT_EQ(bumped, 8);
    EXPECT_EQ(other.read(), 7);
}
