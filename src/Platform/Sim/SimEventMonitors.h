#pragma once

#include "Base/ObserverList.h"
#include "Platform/EventMonitors.h"

class SimEventSystem;

// The simulated desktop's event monitors: what the event stream delivers to an application, handed
// to the main thread — to the local monitors when the program itself receives it, else to the
// global ones. An event that a tap swallows reaches no monitor, as on the real system.
class SimEventMonitors final : public EventMonitors {
public:
    explicit SimEventMonitors(SimEventSystem& events);
    ~SimEventMonitors() override;

    bool leftButtonPressed() const override;
    EventFlags modifierFlags() const override;
    bool pointerHeldElsewhere() const override;

private:
    SimEventSystem& m_events;
    Lifetime m_lifetime;
    Subscription m_deliveries;  // last: ends first, before the lifetime
};
