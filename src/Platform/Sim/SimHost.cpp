#include "Platform/Sim/SimHost.h"

SimHost::SimHost()
{
    m_userDefaults = std::make_unique<MemoryUserDefaults>();
    m_scheduler = &m_clock;

    // Events and input devices.
    m_eventSystem = std::make_unique<SimEventSystem>(m_desktop, m_clock);
    m_inputDevices = std::make_unique<SimInputDevices>();

    // Screens, windows and accessibility.
    setScreenFacilities(std::make_unique<SimDisplays>());

    // Pasteboard, workspace, system events and permissions.
    m_memoryPasteboard = std::make_shared<MemoryPasteboard>();
    m_pasteboard = m_memoryPasteboard;
    m_workspace = std::make_unique<SimWorkspace>(m_desktop);
    m_systemEvents = std::make_unique<SimSystemEvents>();
    m_permissions = std::make_unique<SimPermissions>();
}

SimHost::~SimHost()
{
    // The services made on this host go first, then every facility that runs on the clock (the
    // clock is a member of this class, the facilities belong to the base class).
    releaseInstances();
    m_eventSystem.reset();
    m_inputDevices.reset();
    m_accessibility.reset();
    m_windowServer.reset();
    m_displays.reset();
}

SimHost::Scope::Scope()
{
    auto host = std::make_unique<SimHost>();
    m_host = host.get();
    m_previous = Host::install(std::move(host));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
