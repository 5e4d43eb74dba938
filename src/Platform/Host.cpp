#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/UserDefaults.h"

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

Host& Host::current() { return *slot(); }

std::unique_ptr<Host> Host::install(std::unique_ptr<Host> host)
{
    return std::exchange(slot(), std::move(host));
}
