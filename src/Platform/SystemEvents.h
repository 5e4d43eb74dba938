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

class SystemEvents {
public:
    using Observer = std::function<void(SystemEvent)>;

    virtual ~SystemEvents();

    // Observers are called on the main thread.
    [[nodiscard]] virtual Subscription addObserver(Observer observer) = 0;
    // Whether Low Power Mode is on now.
    virtual bool lowPowerMode() const = 0;
};
