#include "Platform/Host.h"

#include "Base/Scheduler.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxLoginItem.h"
#include "Platform/Processes.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/ModifierKeys.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimWorld.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QGuiApplication>

namespace {

// This machine: the simulated world (Linux has no session event tap, HID manager, accessibility of
// other applications or window server list for us) with Qt's screens, the real clipboard and
// pointer, the user's defaults file, the desktop's URL handlers, and permissions that Linux does
// not guard granted.
class LinuxHost final : public Host {
public:
    LinuxHost() : m_world(Scheduler::system(), options(m_x11))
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
        if (!m_x11 && QGuiApplication::platformName() == QLatin1String("xcb")) startX11();
    }

private:
    // On X11 the running applications, the front application and the window list are the real
    // ones, read from the window manager's hints.
    void startX11()
    {
        std::shared_ptr<X11Connection> connection = X11Connection::open(qEnvironmentVariable("DISPLAY"));
        if (!connection) return;
        m_x11 = std::make_shared<X11Desktop>(std::move(connection), DesktopEntries::fromEnvironment());
        m_x11Workspace = makeX11Workspace(m_x11, *m_world.workspace);
        m_x11WindowServer = makeX11WindowServer(m_x11, [displays = m_world.displays.get()] { return displays->qtOrigin(); });
        m.workspace = m_x11Workspace.get();
        m.windowServer = m_x11WindowServer.get();
    }

    // `x11` is read when used: the connection opens at start.
    static SimWorld::Options options(const std::shared_ptr<X11Desktop>& x11)
    {
        SimWorld::Options o;
        o.userDefaults = std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath());
        o.displays = std::make_unique<QtDisplays>();
        o.pasteboard = makeLinuxPasteboard();
        o.workspace = [](std::shared_ptr<SimDesktop> desktop) { return makeLinuxWorkspace(std::move(desktop)); };
        o.pointer = makeLinuxPointer;
        o.modifierKeys = makeLinuxModifierKeys;
        // The running program keeps only the last few events each application received.
        o.receivedLimit = 64;
        o.loginItem = std::make_unique<LinuxLoginItem>(LinuxLoginItem::defaultOptions());
        o.processes = makeLinuxProcesses();
        o.application = makeLinuxApplicationControl(
            [&x11]() -> X11Connection* { return x11 ? &x11->connection() : nullptr; });
        return o;
    }

    // Before the world, so that they go after the program's services (which the world holds).
    std::shared_ptr<X11Desktop> m_x11;
    std::unique_ptr<Workspace> m_x11Workspace;
    std::unique_ptr<WindowServer> m_x11WindowServer;
    SimWorld m_world;
};

} // namespace

std::unique_ptr<Host> makeLinuxHost() { return std::make_unique<LinuxHost>(); }
