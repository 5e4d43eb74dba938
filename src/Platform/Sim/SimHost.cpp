#include "Platform/Sim/SimHost.h"

SimHost::SimHost()
{
    m_userDefaults = std::make_unique<MemoryUserDefaults>();
    m_scheduler = &m_clock;
    // Screens, windows and accessibility.
    setScreenFacilities(std::make_unique<SimDisplays>());
}

SimHost::~SimHost() = default;

SimHost::Scope::Scope()
{
    auto host = std::make_unique<SimHost>();
    m_host = host.get();
    m_previous = Host::install(std::move(host));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
