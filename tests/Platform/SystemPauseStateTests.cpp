#include "Platform/SystemEvents.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace system_pause_tests {

using Change = SystemPauseState::Change;

// Each sequence of events with what every event changed: work rests while any cause holds.
TEST(SystemPauseState, PausesOnTheFirstCauseAndResumesWhenTheLastOneEnds)
{
    using E = SystemEvent;
    const std::vector<std::vector<std::pair<SystemEvent, Change>>> sequences{
        {{E::willSleep, Change::paused}, {E::didWake, Change::resumed}},
        {{E::screensDidSleep, Change::paused},
         {E::screenIsLocked, Change::none},
         {E::screensDidWake, Change::none},
         {E::screenIsUnlocked, Change::resumed}},
        {{E::sessionDidResignActive, Change::paused},
         {E::willSleep, Change::none},
         {E::sessionDidBecomeActive, Change::none},
         {E::didWake, Change::resumed}},
        // Ends without a start, repeats and Low Power Mode change nothing.
        {{E::didWake, Change::none},
         {E::screenIsUnlocked, Change::none},
         {E::powerStateDidChange, Change::none},
         {E::screenIsLocked, Change::paused},
         {E::screenIsLocked, Change::none},
         {E::powerStateDidChange, Change::none},
         {E::screenIsUnlocked, Change::resumed}},
    };
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        SystemPauseState state;
        for (std::size_t i = 0; i < sequences[s].size(); ++i) {
            const auto [event, change] = sequences[s][i];
            EXPECT_EQ(state.apply(event), change) << "sequence " << s << ", event " << i;
        }
        EXPECT_FALSE(state.isPaused()) << "sequence " << s;
    }
}

}  // namespace system_pause_tests
