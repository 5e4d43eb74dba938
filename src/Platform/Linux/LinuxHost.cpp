#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/UserDefaults.h"

namespace {

class LinuxHost final : public Host {
public:
    LinuxHost()
    {
        m_userDefaults = std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath());
        m_scheduler = &Scheduler::system();
    }
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
