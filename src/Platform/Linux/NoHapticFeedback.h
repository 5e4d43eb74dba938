#pragma once

#include "Platform/HapticFeedback.h"

#include <mutex>

// A machine without a haptic engine: nothing is felt (said once in the debug log).
class NoHapticFeedback final : public HapticFeedback {
public:
    void perform(int pattern, int performanceTime) override;

private:
    std::once_flag m_logged;
};
