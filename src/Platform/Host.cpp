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

Host::~Host() = default;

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
