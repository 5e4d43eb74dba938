#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/UserDefaults.h"
// Screens, windows and accessibility.
#include "Platform/Linux/QtDisplays.h"

namespace {

class LinuxHost final : public Host {
public:
    LinuxHost()
    {
        m_userDefaults = std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath());
        m_scheduler = &Scheduler::system();
        // Screens, windows and accessibility: Qt's screens; the rest is simulated.
        setScreenFacilities(std::make_unique<QtDisplays>());
    }
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
