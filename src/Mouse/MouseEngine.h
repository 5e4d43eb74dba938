#pragma once

#include "Base/Locked.h"
#include "Keyboard/SystemCommand.h"
#include "Platform/EventSystem.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/InputDeviceMonitor.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class FrontAppTracker;

// The mouse side of the remapping. For now it watches the mice and passes every event unchanged;
// the tap service already routes scroll and other-button events here.
class MouseEngine {
public:
    using CommandHandler = std::function<void(const SystemCommand&)>;

    MouseEngine(Locked<AppConfig> config, FrontAppTracker& environment,
                std::function<KeyboardLayoutKind()> keyboardLayout, CommandHandler onCommand);
    MouseEngine(const MouseEngine&) = delete;
    MouseEngine& operator=(const MouseEngine&) = delete;

    // The event to pass on, or nothing to swallow it. Tap thread.
    std::optional<Event> handle(EventType type, Event& event, EventTapProxy proxy);

    // The mouse monitor; started and stopped by the tap service on the tap thread.
    const std::unique_ptr<InputDeviceMonitor> devices;
    // Buttons whose release is swallowed, and buttons whose release is rewritten (button number to
    // what its press became). Tap thread.
    std::set<std::int64_t> swallowedButtons;
    std::map<std::int64_t, std::int64_t> rewrittenButtons;

private:
    Locked<AppConfig> m_config;
    FrontAppTracker& m_environment;
    std::function<KeyboardLayoutKind()> m_keyboardLayout;
    CommandHandler m_onCommand;
};
