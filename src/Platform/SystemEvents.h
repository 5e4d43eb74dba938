#pragma once

#include "Base/ObserverList.h"

#include <functional>

// Changes of the machine's state that long-running work pauses and resumes on: sleep and wake,
// display sleep and wake, the login session switched away and back, the screen locked and
// unlocked, and Low Power Mode turned on or off.
enum class SystemEvent {
    willSleep,
    didWake,
    screensDidSleep,
    screensDidWake,
    sessionDidResignActive,
    sessionDidBecomeActive,
    screenIsLocked,
    screenIsUnlocked,
    powerStateDidChange,
};

// Whether periodic work should rest: while the machine or its screens sleep, the screen is locked
// or the login session is switched away; it resumes once none of them holds. Fed with the system's
// events; Low Power Mode plays no part.
class SystemPauseState {
public:
    enum class Change { none, paused, resumed };

    // Records `event`; whether it paused or resumed the work.
    Change apply(SystemEvent event);
    bool isPaused() const { return m_asleep || m_screenAsleep || m_screenLocked || m_sessionInactive; }

private:
    bool m_asleep = false;
    bool m_screenAsleep = false;
    bool m_screenLocked = false;
    bool m_sessionInactive = false;
};

class SystemEvents {
public:
    // The installed host's, as Host::current().systemEvents() is, for code that uses this facility only.
    static SystemEvents& current();

    using Observer = std::function<void(SystemEvent)>;

    virtual ~SystemEvents();

    // Observers are called on the main thread.
    [[nodiscard]] virtual Subscription addObserver(Observer observer) = 0;
    // Whether Low Power Mode is on now.
    virtual bool lowPowerMode() const = 0;
    // Whether the system has the setting that lowPowerMode() follows: Low Power Mode on the Mac; on
    // Linux the power profiles daemon's "power-saver" profile, once the daemon has answered.
    virtual bool hasLowPowerSetting() const = 0;
};
