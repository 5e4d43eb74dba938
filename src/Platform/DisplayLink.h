#pragma once

#include "Base/Scheduler.h"

#include <functional>
#include <memory>

// A timer that ticks once per display frame on the main thread, driven by the host's scheduler (so
// that tests drive it with the fake one). Each tick carries the frame's time on the host clock.
// Stopping (or destroying) it drops every tick not yet delivered. Main thread only.
class DisplayLink {
public:
    using Tick = std::function<void(Duration targetTime)>;
    explicit DisplayLink(Tick tick);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Ticks `rate` times per second from one frame from now; restarts a running link.
    void start(double rate);
    void stop();
    bool isRunning() const;

    struct State;

private:
    void scheduleNext();
    std::shared_ptr<State> d;
};
