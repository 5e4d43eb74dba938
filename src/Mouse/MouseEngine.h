#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Keyboard/SystemCommand.h"
#include "Platform/EventSystem.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/InputDeviceMonitor.h"
#include "Shared/KeyStroke.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class FrontAppTracker;

// Applies the mouse settings to the wheel and to the buttons other than left and right, on the
// event-tap thread: a wheel mouse gets the Windows scroll direction and fixed line steps (the
// settings of the mouse that last reported input), Control with the wheel zooms, and the back and
// forward buttons do what their settings say. Trackpad scrolling, a wheel over a pinned picture
// and every other button pass untouched. Commands go to the main queue (and do nothing once the
// engine has gone); custom shortcuts are replayed on the side-button queue. It logs nothing and
// holds no timers.
class MouseEngine {
public:
    using CommandHandler = std::function<void(const SystemCommand&)>;

    // Event field 137: the scroll deltas are inverted from the device (natural scrolling).
    static constexpr int scrollDirectionInvertedField = EventField::scrollWheelEventInvertedFromDevice;

    MouseEngine(Locked<AppConfig> config, FrontAppTracker& environment, std::function<KeyboardLayoutKind()> keyboardLayout,
                CommandHandler onCommand);
    ~MouseEngine();
    MouseEngine(const MouseEngine&) = delete;
    MouseEngine& operator=(const MouseEngine&) = delete;

    // The event to pass on, or nothing to swallow it: scroll (22), other button down (25) and up
    // (26); anything else passes unchanged. One copy of the configuration per event. Tap thread.
    std::optional<Event> handle(EventType type, Event& event, EventTapProxy proxy);
    std::optional<Event> handleScroll(Event& event, const AppConfig& config, EventTapProxy proxy);
    std::optional<Event> handleButton(Event& event, bool isDown, const AppConfig& config, EventTapProxy proxy);

    // The mouse monitor; started and stopped by the tap service on the tap thread.
    const std::unique_ptr<InputDeviceMonitor> devices;
    // Buttons whose release is swallowed, and buttons whose release is rewritten (button number to
    // what its press became). Tap thread; the tap service empties both after the tap was disabled.
    std::set<std::int64_t> swallowedButtons;
    std::map<std::int64_t, std::int64_t> rewrittenButtons;

private:
    // Posts a key-down and a key-up of the stroke, marked, through the proxy; one that cannot be
    // made is skipped.
    void postStroke(const KeyStroke& stroke, EventTapProxy proxy);
    bool isExcluded(const AppConfig& config) const;

    Locked<AppConfig> m_config;
    FrontAppTracker& m_environment;
    std::function<KeyboardLayoutKind()> m_keyboardLayout;
    CommandHandler m_onCommand;
    EventSystem& m_events;

    Lifetime m_lifetime;  // last: ends first
};
