#pragma once

#include <mutex>
#include <vector>

// The trackpad's haptic feedback: a short tap of one of the system's patterns. Main thread.
class HapticFeedback {
public:
    // The system's patterns and performance times.
    static constexpr int genericPattern = 0;
    static constexpr int alignmentPattern = 1;
    static constexpr int levelChangePattern = 2;
    static constexpr int performDefault = 0;
    static constexpr int performNow = 1;
    static constexpr int performDrawCompleted = 2;

    virtual ~HapticFeedback();
    virtual void perform(int pattern, int performanceTime) = 0;
};

// A machine without a haptic engine: nothing is felt (said once in the debug log).
class NoHapticFeedback final : public HapticFeedback {
public:
    void perform(int pattern, int performanceTime) override;

private:
    std::once_flag m_logged;
};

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
