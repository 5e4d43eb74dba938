#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/UserDefaults.h"
// Screens, windows and accessibility.
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimWindowServer.h"

#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemEvents.h"
#include "Platform/Workspace.h"

#include <atomic>

namespace {

// A host that stands in until one is installed: memory defaults and the system clock.
class DefaultHost final : public Host {
public:
    DefaultHost()
    {
        m_userDefaults = std::make_unique<MemoryUserDefaults>();
        m_scheduler = &Scheduler::system();
        m_eventSystem = std::make_unique<SimEventSystem>(m_desktop, *m_scheduler);
        m_inputDevices = std::make_unique<SimInputDevices>();

        setScreenFacilities(std::make_unique<SimDisplays>());
    }
};

std::unique_ptr<Host>& slot()
{
    static std::unique_ptr<Host> host = std::make_unique<DefaultHost>();
    return host;
}

} // namespace

Host::Host() : m_desktop(std::make_shared<SimDesktop>()) {}

Host::~Host() { releaseInstances(); }

// Screens, windows and accessibility.
void Host::setScreenFacilities(std::unique_ptr<Displays> displays)
{
    m_displays = std::move(displays);
    auto windows = std::make_unique<SimWindowServer>(*m_desktop, *m_displays);
    m_accessibility = std::make_unique<SimAccessibility>(*m_desktop, *m_scheduler, *windows, *m_displays);
    m_windowServer = std::move(windows);
}

Host& Host::current() { return *slot(); }

std::unique_ptr<Host> Host::install(std::unique_ptr<Host> host)
{
    return std::exchange(slot(), std::move(host));
}

// Pasteboard, workspace, system events and permissions.

void Host::settleDesktopFacilities() const
{
    std::call_once(m_desktopFacilitiesOnce, [this] {
        auto* self = const_cast<Host*>(this);
        if (!self->m_pasteboard) self->m_pasteboard = std::make_shared<MemoryPasteboard>();
        if (!self->m_workspace) self->m_workspace = std::make_unique<SimWorkspace>(m_desktop);
        if (!self->m_systemEvents) self->m_systemEvents = std::make_unique<SimSystemEvents>();
        if (!self->m_permissions) self->m_permissions = std::make_unique<SimPermissions>();
    });
}

Pasteboard& Host::pasteboard() const { return *sharedPasteboard(); }

std::shared_ptr<Pasteboard> Host::sharedPasteboard() const
{
    settleDesktopFacilities();
    return m_pasteboard;
}

Workspace& Host::workspace() const
{
    settleDesktopFacilities();
    return *m_workspace;
}

SystemEvents& Host::systemEvents() const
{
    settleDesktopFacilities();
    return *m_systemEvents;
}

SystemPermissions& Host::permissions() const
{
    settleDesktopFacilities();
    return *m_permissions;
}

std::shared_ptr<void> Host::instance(const std::string& key, const std::function<std::shared_ptr<void>()>& make) const
{
    {
        std::lock_guard guard(m_instancesMutex);
        if (auto it = m_instances.find(key); it != m_instances.end()) return it->second;
    }
    // Made outside the lock: making one instance may ask for another.
    std::shared_ptr<void> made = make();
    std::lock_guard guard(m_instancesMutex);
    return m_instances.try_emplace(key, std::move(made)).first->second;
}

void Host::releaseInstances()
{
    std::map<std::string, std::shared_ptr<void>> instances;
    {
        std::lock_guard guard(m_instancesMutex);
        instances.swap(m_instances);
    }
    // Released outside the lock; an instance that holds another keeps it alive until it goes.
    instances.clear();
}
