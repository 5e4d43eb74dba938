#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/Sim/SimDesktop.h"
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
