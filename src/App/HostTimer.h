#pragma once

#include "Base/Scheduler.h"

#include <functional>
#include <memory>

// A repeating timer on the host's scheduler whose action runs on the main thread. Destroying it
// (or invalidate()) cancels what is scheduled; an action already queued for the main thread then
// does nothing. Main thread.
class HostTimer {
public:
    HostTimer(Duration interval, Duration tolerance, std::function<void()> action);
    ~HostTimer();
    HostTimer(const HostTimer&) = delete;
    HostTimer& operator=(const HostTimer&) = delete;

    void invalidate();
    Duration interval() const { return m_interval; }
    // How late a tick may run, so that it can share a wake-up with other work.
    Duration tolerance() const { return m_tolerance; }
    // How often the action ran.
    int fired() const { return m_fired; }

private:
    void arm();

    Duration m_interval;
    Duration m_tolerance;
    std::function<void()> m_action;
    Scheduler& m_scheduler;
    Scheduler::TimerId m_id = 0;
    bool m_valid = true;
    int m_fired = 0;
    std::shared_ptr<HostTimer*> m_self;  // what scheduled work reaches the timer through
};
