#include "Mouse/MouseEngine.h"

MouseEngine::MouseEngine(Locked<AppConfig> config, FrontAppTracker& environment,
                         std::function<KeyboardLayoutKind()> keyboardLayout, CommandHandler onCommand)
    : devices(InputDeviceMonitor::mice())
    , m_config(std::move(config))
    , m_environment(environment)
    , m_keyboardLayout(std::move(keyboardLayout))
    , m_onCommand(std::move(onCommand))
{
}

std::optional<Event> MouseEngine::handle(EventType, Event& event, EventTapProxy) { return event; }
