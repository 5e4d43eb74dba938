#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/UserDefaults.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"

// Screens, windows and accessibility.
#include "Platform/Linux/QtDisplays.h"

#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Workspace.h"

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

        m_pasteboard = makeLinuxPasteboard();
        m_workspace = makeLinuxWorkspace(m_desktop);
        m_systemEvents = std::make_unique<SimSystemEvents>();  // no source of these on Linux yet
        m_permissions = makeLinuxPermissions();
    }
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
