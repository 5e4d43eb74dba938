#pragma once

#include <atomic>

// The system's alert sound. One per host (services().service<SystemSound>() of the host): it plays the desktop's
// beep and counts every beep, so that a test on the simulated desktop can tell how many it heard.
class SystemSound {
public:
    void beep();
    int beepCount() const { return m_beeps.load(); }

private:
    std::atomic<int> m_beeps{0};
};
