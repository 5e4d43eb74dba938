#include "Platform/Sim/SimHost.h"

SimHost::SimHost()
{
    m_userDefaults = std::make_unique<MemoryUserDefaults>();
    m_scheduler = &m_clock;

    m_memoryPasteboard = std::make_shared<MemoryPasteboard>();
    m_pasteboard = m_memoryPasteboard;
    m_workspace = std::make_unique<SimWorkspace>(m_desktop);
    m_systemEvents = std::make_unique<SimSystemEvents>();
    m_permissions = std::make_unique<SimPermissions>();
}

SimHost::~SimHost() { releaseInstances(); }

SimHost::Scope::Scope()
{
    auto host = std::make_unique<SimHost>();
    m_host = host.get();
    m_previous = Host::install(std::move(host));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
