#pragma once

// The trackpad's haptic feedback: a short tap of one of the system's patterns. Main thread.
class HapticFeedback {
public:
    // The installed host's, as Host::current().hapticFeedback() is, for code that uses this facility only.
    static HapticFeedback& current();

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
