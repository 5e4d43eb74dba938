#pragma once

#include "Platform/HapticFeedback.h"

#include <mutex>
#include <vector>

// What a simulated trackpad was asked to do, in order.
class RecordingHapticFeedback final : public HapticFeedback {
public:
    struct Tap {
        int pattern = 0;
        int performanceTime = 0;
        bool operator==(const Tap&) const = default;
    };
    void perform(int pattern, int performanceTime) override;
    std::vector<Tap> performed() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Tap> m_taps;
};
