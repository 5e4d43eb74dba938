#include "Platform/Sim/SimEventMonitors.h"

#include "Base/SerialQueue.h"
#include "Platform/Sim/SimEventSystem.h"

#include <unistd.h>

SimEventMonitors::SimEventMonitors(SimEventSystem& events) : m_events(events)
{
    m_deliveries = m_events.addDeliveryObserver([this](int pid, const Event& event) {
        if (!(supportedMask & eventMaskBit(event.type())) || !hasMonitors()) return;
        const bool local = pid == int(::getpid());
        MainQueue::async(m_lifetime.guard([this, event, local] { dispatch(event, local); }));
    });
}

SimEventMonitors::~SimEventMonitors() = default;

bool SimEventMonitors::leftButtonPressed() const { return (m_events.pressedMouseButtons() & 1u) != 0; }
bool SimEventMonitors::pointerHeldElsewhere() const { return m_events.pointerHeldElsewhere(); }

EventFlags SimEventMonitors::modifierFlags() const { return m_events.flagsState(EventSourceStateID::hidSystemState); }
