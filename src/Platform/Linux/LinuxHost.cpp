#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/UserDefaults.h"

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

        m_pasteboard = makeLinuxPasteboard();
        m_workspace = makeLinuxWorkspace(m_desktop);
        m_systemEvents = std::make_unique<SimSystemEvents>();  // no source of these on Linux yet
        m_permissions = makeLinuxPermissions();
    }
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
