#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/UserDefaults.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"

// Screens, windows and accessibility.
#include "Platform/Linux/QtDisplays.h"

namespace {

class LinuxHost final : public Host {
public:
    LinuxHost()
    {
        m_userDefaults = std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath());
        m_scheduler = &Scheduler::system();
        // Linux has no session event tap or HID manager for us: the simulated desktop stands in.
        m_eventSystem = std::make_unique<SimEventSystem>(m_desktop, *m_scheduler);
        m_inputDevices = std::make_unique<SimInputDevices>();

        // Screens, windows and accessibility: Qt's screens; the rest is simulated.
        setScreenFacilities(std::make_unique<QtDisplays>());
    }
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
