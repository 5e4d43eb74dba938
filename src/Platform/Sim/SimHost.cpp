#include "Platform/Sim/SimHost.h"

SimHost::SimHost()
{
    m_userDefaults = std::make_unique<MemoryUserDefaults>();
    m_scheduler = &m_clock;

    // Events and input devices.
    m_eventSystem = std::make_unique<SimEventSystem>(m_desktop, m_clock);
    m_inputDevices = std::make_unique<SimInputDevices>();
}

SimHost::~SimHost()
{
    // Events and input devices go before the clock they run on.
    m_eventSystem.reset();
    m_inputDevices.reset();
}

SimHost::Scope::Scope()
{
    auto host = std::make_unique<SimHost>();
    m_host = host.get();
    m_previous = Host::install(std::move(host));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
