#include "Platform/Linux/X11ServerTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t ms = 1'000'000;

// Events in the order they are read: the server's time of each and the uptime it was read at,
// with the uptime each must be stamped with.
struct Reading {
    std::uint32_t server;
    std::int64_t read;
    std::int64_t stamped;
};

struct Case {
    const char* name;
    std::vector<Reading> readings;
};

class X11ServerTimeTest : public ::testing::TestWithParam<Case> { };

TEST_P(X11ServerTimeTest, StampsEachEventWhenItHappened)
{
    X11ServerTime time;
    for (const Reading& r : GetParam().readings) {
        const std::int64_t stamped = time.uptimeOf(r.server, r.read);
        EXPECT_EQ(stamped, r.stamped) << "server " << r.server << " read at " << r.read;
        EXPECT_LE(stamped, r.read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, X11ServerTimeTest,
    ::testing::Values(
        // A press read at once, its release read 400 ms late: the release keeps its 40 ms.
        Case{"ReadLate", {{1000, 5000 * ms, 5000 * ms}, {1040, 5440 * ms, 5040 * ms}}},
        // The first event read late: the offset settles on the quickest reading and stays.
        Case{"FirstReadLate", {{1000, 5300 * ms, 5300 * ms}, {1100, 5100 * ms, 5100 * ms}, {1200, 5900 * ms, 5200 * ms}}},
        // The server's clock wraps after 2^32 milliseconds; time runs on across it.
        Case{"Wrap", {{0xffffffe0u, 9000 * ms, 9000 * ms}, {0x10u, 9048 * ms, 9048 * ms}, {0x20u, 9100 * ms, 9064 * ms}}},
        // An event of an earlier time read after a later one (two queues) is not a wrap.
        Case{"OlderAfterNewer", {{5000, 100 * ms, 100 * ms}, {4990, 101 * ms, 90 * ms}, {5010, 120 * ms, 110 * ms}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
