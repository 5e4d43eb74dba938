// The file search's places on a real X11 session: no application there is the Mac's file manager
// or carries its dialogs' identifiers, so each answers "nothing" at once.

#include "X11Fixture.h"

#include "FileSearch/Places/FileDialogTarget.h"
#include "FileSearch/Places/FinderSearchFolder.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Workspace.h"

#include <gtest/gtest.h>

namespace x11tests {

namespace {

// The simulated world on the fake clock with the X server's applications, front application and
// windows in place of the simulated ones, and Linux's Apple Events.
class PlacesHost final : public SimHost {
public:
    explicit PlacesHost(const std::shared_ptr<X11Desktop>& desktop)
        : m_workspace(makeX11Workspace(desktop, simWorkspace())),
          m_accessibility(makeX11Accessibility(desktop, simAccessibility())),
          m_appleEvents(makeLinuxAppleEvents())
    {
        m.workspace = m_workspace.get();
        m.accessibility = m_accessibility.get();
        m.appleEvents = m_appleEvents.get();
    }

private:
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<Accessibility> m_accessibility;
    std::unique_ptr<AppleEvents> m_appleEvents;
};

} // namespace

class PlacesOnX11 : public X11Fixture {};

TEST_F(PlacesOnX11, DialogAndFileManagerPlacesFindNothingWithoutWaiting)
{
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("Save As")});
    const auto window = windowOf(term);
    ASSERT_TRUE(window);
    s_server->run({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QString::number(window)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == window; }));

    auto owned = std::make_unique<PlacesHost>(m_desktop);
    PlacesHost& host = *owned;
    struct Installed {
        std::unique_ptr<Host> previous;
        ~Installed() { Host::install(std::move(previous)); }
    } installed{Host::install(std::move(owned))};
    ASSERT_TRUE(waitUntil([&] {
        const auto front = host.workspace().frontmostApplication();
        return front && front->pid == term;
    }));

    const Duration start = host.clock().uptime();
    EXPECT_FALSE(FileDialogTarget::focused());
    EXPECT_EQ(FinderSearchFolder::current(), std::nullopt);
    EXPECT_EQ(FinderSearchFolder::forFileDialog(), std::nullopt);
    EXPECT_EQ(FinderSearchFolder::windowURL(1, false).error, FinderSearchFolder::OSStatusError{-600});
    EXPECT_EQ(host.clock().uptime(), start);
    EXPECT_EQ(host.clock().pending(), 0u);
}

} // namespace x11tests
