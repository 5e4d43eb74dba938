#include "App/HostTimer.h"

#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"

HostTimer::HostTimer(Duration interval, Duration tolerance, std::function<void()> action)
    : m_interval(interval), m_tolerance(tolerance), m_action(std::move(action)), m_scheduler(currentScheduler()),
      m_self(std::make_shared<HostTimer*>(this))
{
    arm();
}

HostTimer::~HostTimer() { invalidate(); }

void HostTimer::invalidate()
{
    if (!m_valid) return;
    m_valid = false;
    MainQueue::cancelTimer(m_id, m_scheduler);
    *m_self = nullptr;
}

void HostTimer::arm()
{
    std::weak_ptr<HostTimer*> weak = m_self;
    auto fire = [weak] {
        const auto self = weak.lock();
        if (!self || !*self) return;
        HostTimer* timer = *self;
        timer->arm();  // the next tick first: the action may invalidate the timer
        ++timer->m_fired;
        auto action = timer->m_action;  // the action may destroy the timer
        action();
    };
    // With its tolerance as leeway: on the system scheduler the main thread's event loop waits for
    // it and runs it together with other work inside that window.
    m_id = MainQueue::afterWithLeeway(
        m_interval, m_tolerance,
        [fire] {
            if (MainQueue::isCurrent())
                fire();
            else
                MainQueue::async(fire);
        },
        m_scheduler);
}
