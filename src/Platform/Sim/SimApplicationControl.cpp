#include "Platform/Sim/SimApplicationControl.h"

#include "Platform/Sim/SimDesktop.h"

SimApplicationControl::SimApplicationControl(Scheduler& scheduler, std::shared_ptr<SimDesktop> desktop)
    : m_scheduler(scheduler), m_desktop(std::move(desktop))
{
}

SimApplicationControl::~SimApplicationControl() { m_lifetime.end(); }

bool SimApplicationControl::isActive() const
{
    const auto front = m_desktop->frontApplication();
    return front && front->isOwn;
}

void SimApplicationControl::activate()
{
    const Activation activation = m_state.withLock([](State& s) {
        ++s.activationRequests;
        return s.activation;
    });
    if (activation.never) return;
    const int own = m_desktop->ownApplication().pid;
    if (activation.delay <= Duration::zero()) {
        m_desktop->activate(own);
        return;
    }
    m_scheduler.schedule(activation.delay, m_lifetime.guard([desktop = m_desktop, own] { desktop->activate(own); }));
}

void SimApplicationControl::terminate()
{
    m_state.withLock([](State& s) { ++s.terminateRequests; });
    m_terminate.notify();
}

void SimApplicationControl::showOnAllDesktops(QWindow& window)
{
    m_state.withLock([&](State& s) { s.allDesktops.push_back(&window); });
}
