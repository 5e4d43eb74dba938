#include "Works/AuthorMarkClock.h"

#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Workspace.h"

std::shared_ptr<AuthorMarkClock> AuthorMarkClock::shared()
{
    return HostServices::current().service<AuthorMarkClock>([] { return std::make_shared<AuthorMarkClock>(currentScheduler()); });
}

AuthorMarkClock::AuthorMarkClock(Scheduler& scheduler) : m_scheduler(scheduler) { }

double AuthorMarkClock::elapsed() const { return m_running ? toSeconds(m_scheduler.uptime() - m_start) : 0.0; }

void AuthorMarkClock::play()
{
    if (Workspace::current().accessibilityDisplayShouldReduceMotion()) return;
    const std::uint64_t g = ++m_generation;
    m_start = m_scheduler.uptime();
    m_running = true;
    m_observers.notify();
    std::weak_ptr<AuthorMarkClock> weak = weak_from_this();
    MainQueue::after(
        seconds(duration),
        [weak, g] {
            const auto clock = weak.lock();
            if (!clock || clock->m_generation != g) return;
            clock->m_running = false;
            clock->m_observers.notify();
        },
        m_scheduler);
}
