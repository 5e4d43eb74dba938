#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxLoginItem.h"
#include "Platform/Processes.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimWorld.h"
#include "Platform/UserDefaults.h"

#include <QDir>

namespace {

// This machine: the simulated world (Linux has no session event tap, HID manager, accessibility of
// other applications or window server list for us) with Qt's screens, the real clipboard and
// pointer, the user's defaults file, the desktop's URL handlers, and permissions that Linux does
// not guard granted.
class LinuxHost final : public Host {
public:
    LinuxHost() : m_world(Scheduler::system(), options())
    {
        m_world.describe(m);
        m_world.permissions.setHomeDirectory(QDir::homePath());
        m_world.permissions.setPasteboardAccessBehavior(SystemPermissions::pasteboardAlwaysAllow);
        // Answered as 15: links show the pointing hand, as Linux users expect; native buttons get no
        // extra hover tint (the Qt style shows its own hover).
        m_world.permissions.setOperatingSystemVersion({15, 0, 0});
    }

    void start() override
    {
        static_cast<QtDisplays&>(*m_world.displays).start();
        startLinuxPasteboard(*m_world.pasteboard);
    }

private:
    static SimWorld::Options options()
    {
        SimWorld::Options o;
        o.userDefaults = std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath());
        o.displays = std::make_unique<QtDisplays>();
        o.pasteboard = makeLinuxPasteboard();
        o.workspace = [](std::shared_ptr<SimDesktop> desktop) { return makeLinuxWorkspace(std::move(desktop)); };
        o.pointer = makeLinuxPointer;
        // The running program keeps only the last few events each application received.
        o.receivedLimit = 64;
        o.loginItem = std::make_unique<LinuxLoginItem>(LinuxLoginItem::defaultOptions());
        o.processes = makeLinuxProcesses();
        o.application = makeLinuxApplicationControl();
        return o;
    }

    SimWorld m_world;
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
