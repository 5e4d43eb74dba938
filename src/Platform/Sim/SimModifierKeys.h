#pragma once

#include "Platform/ModifierKeys.h"

// The simulated keyboard's modifiers: the HID system state of the simulated event stream, which
// the hardware events that enter it keep.
class SimModifierKeys final : public ModifierKeys {
public:
    explicit SimModifierKeys(const EventSystem& events) : m_events(events) { }
    EventFlags currentFlags() const override { return m_events.flagsState(EventSourceStateID::hidSystemState); }

private:
    const EventSystem& m_events;
};
