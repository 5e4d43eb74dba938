#include "Platform/SystemEvents.h"

SystemEvents::~SystemEvents() = default;

SystemPauseState::Change SystemPauseState::apply(SystemEvent event)
{
    const bool wasPaused = isPaused();
    switch (event) {
    case SystemEvent::willSleep: m_asleep = true; break;
    case SystemEvent::didWake: m_asleep = false; break;
    case SystemEvent::screensDidSleep: m_screenAsleep = true; break;
    case SystemEvent::screensDidWake: m_screenAsleep = false; break;
    case SystemEvent::sessionDidResignActive: m_sessionInactive = true; break;
    case SystemEvent::sessionDidBecomeActive: m_sessionInactive = false; break;
    case SystemEvent::screenIsLocked: m_screenLocked = true; break;
    case SystemEvent::screenIsUnlocked: m_screenLocked = false; break;
    case SystemEvent::powerStateDidChange: break;
    }
    if (wasPaused == isPaused()) return Change::none;
    return wasPaused ? Change::resumed : Change::paused;
}
