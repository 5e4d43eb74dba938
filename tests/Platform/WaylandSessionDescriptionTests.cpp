// Knowing the Wayland session from the environment, the registry and the portals, and what it
// lets the program do.
#include "Platform/Linux/WaylandNoticeSurface.h"
#include "Platform/Linux/WaylandSessionDescription.h"

#include "Platform/SessionAbilities.h"

#include <gtest/gtest.h>

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> variables)
{
    QProcessEnvironment out;
    for (const auto& [name, value] : variables) out.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return out;
}

using Compositor = WaylandSessionDescription::Compositor;
using Ability = SessionAbilities::Ability;
using Reason = SessionAbilities::Reason;

}  // namespace

TEST(WaylandSessionDescription, TheEnvironmentTellsTheSessionAndItsCompositor)
{
    struct Case {
        const char* name;
        QProcessEnvironment env;
        bool wayland;
        Compositor compositor;
        QString display;
        bool xwayland;
    };
    const Case cases[] = {
        {"X11 only", environment({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}), false, Compositor::unknown, {}, false},
        {"nothing", environment({}), false, Compositor::unknown, {}, false},
        {"sway by its socket", environment({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}),
         true, Compositor::wlroots, "wayland-1", false},
        {"sway by name, Xwayland",
         environment({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "sway"}, {"DISPLAY", ":1"}}), true,
         Compositor::wlroots, "wayland-1", true},
        {"GNOME in a list", environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}), true,
         Compositor::mutter, "wayland-0", false},
        {"KDE", environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}), true, Compositor::kwin,
         "wayland-0", false},
        {"KDE by its old variable", environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"KDE_FULL_SESSION", "true"}}), true,
         Compositor::kwin, "wayland-0", false},
        {"session type without a socket name", environment({{"XDG_SESSION_TYPE", "wayland"}}), true, Compositor::unknown,
         "wayland-0", false},
        {"an unknown compositor", environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Weston"}}), true,
         Compositor::unknown, "wayland-0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = WaylandSessionDescription::fromEnvironment(c.env);
        ASSERT_EQ(session.has_value(), c.wayland);
        if (!session) continue;
        EXPECT_EQ(session->compositor, c.compositor);
        EXPECT_EQ(session->display, c.display);
        EXPECT_EQ(session->xwayland, c.xwayland);
        // Nothing is known of the protocols before the registry is read.
        EXPECT_FALSE(session->registryRead || session->dataControl || session->virtualKeyboard || session->screencopy);
    }
}

TEST(WaylandSessionDescription, TheRegistryAndThePortalsFillInWhatIsOffered)
{
    WaylandSessionDescription session = *WaylandSessionDescription::fromEnvironment(
        environment({{"WAYLAND_DISPLAY", "wayland-0"}}));
    ASSERT_EQ(session.compositor, Compositor::unknown);
    session.addGlobals({"wl_compositor", "wl_seat", "zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1",
                        "zwlr_screencopy_manager_v1", "zwlr_layer_shell_v1"});
    EXPECT_TRUE(session.registryRead);
    EXPECT_TRUE(session.dataControl && session.virtualKeyboard && session.screencopy && session.layerShell);
    EXPECT_EQ(session.compositor, Compositor::wlroots);
    session.addPortals({"org.freedesktop.portal.Screenshot", "org.freedesktop.portal.FileChooser"});
    EXPECT_TRUE(session.portalsRead && session.screenshotPortal);
    EXPECT_FALSE(session.globalShortcutsPortal || session.remoteDesktopPortal);

    // KWin offers some wlroots protocols too: its own names decide.
    WaylandSessionDescription kwin = *WaylandSessionDescription::fromEnvironment(environment({{"WAYLAND_DISPLAY", "wayland-0"}}));
    kwin.addGlobals({"zwlr_layer_shell_v1", "org_kde_kwin_blur_manager", "ext_data_control_manager_v1"});
    EXPECT_EQ(kwin.compositor, Compositor::kwin);
    EXPECT_TRUE(kwin.dataControl);
    WaylandSessionDescription gnome = *WaylandSessionDescription::fromEnvironment(
        environment({{"WAYLAND_DISPLAY", "wayland-0"}}));
    gnome.addGlobals({"gtk_shell1", "wl_seat"});
    EXPECT_EQ(gnome.compositor, Compositor::mutter);
    EXPECT_FALSE(gnome.dataControl);
    // The registries as the compositors list them, with nothing in the environment to name them:
    // wlroots offers two of KWin's protocols, KWin some of wlroots'. Only KWin's own shell protocol
    // shows a passing notice as an on-screen display (layer-shell, which sway offers too, is not
    // what decides).
    struct Registry {
        const char* name;
        QStringList globals;
        Compositor compositor;
        bool dataControl;
        WaylandNoticeRole noticeRole;
    };
    const Registry registries[] = {
        {"sway 1.7",
         {"wl_compositor", "org_kde_kwin_server_decoration_manager", "zxdg_decoration_manager_v1", "org_kde_kwin_idle",
          "zwlr_layer_shell_v1", "zwlr_data_control_manager_v1", "zwlr_screencopy_manager_v1", "wl_seat"},
         Compositor::wlroots,
         true,
         WaylandNoticeRole::toplevel},
        {"KWin 5.27",
         {"wl_compositor", "org_kde_kwin_server_decoration_manager", "org_kde_kwin_idle", "kde_output_device_v2",
          "org_kde_plasma_shell", "zwlr_data_control_manager_v1", "zwlr_layer_shell_v1", "wl_seat"},
         Compositor::kwin,
         true,
         WaylandNoticeRole::plasmaOnScreenDisplay},
        {"Mutter 43",
         {"wl_compositor", "gtk_shell1", "zwp_primary_selection_device_manager_v1", "wl_seat"},
         Compositor::mutter,
         false,
         WaylandNoticeRole::toplevel},
    };
    for (const Registry& r : registries) {
        SCOPED_TRACE(r.name);
        WaylandSessionDescription listed = *WaylandSessionDescription::fromEnvironment(environment({{"WAYLAND_DISPLAY", "w"}}));
        listed.addGlobals(r.globals);
        EXPECT_EQ(listed.compositor, r.compositor);
        EXPECT_EQ(listed.dataControl, r.dataControl);
        EXPECT_EQ(waylandNoticeRole(r.globals), r.noticeRole);
    }
    // A compositor the environment named keeps its kind.
    WaylandSessionDescription sway = *WaylandSessionDescription::fromEnvironment(
        environment({{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "sway"}}));
    sway.addGlobals({"org_kde_kwin_server_decoration_manager"});
    EXPECT_EQ(sway.compositor, Compositor::wlroots);
}

TEST(WaylandSessionDescription, ItAllowsOnlyWhatTheProgramReallyDoesThereAndNeverWhatWaylandForbids)
{
    const auto rowOf = [](const SessionAbilities& a, Ability ability) {
        const SessionAbilities::Row* row = a.row(ability);
        EXPECT_NE(row, nullptr);
        return row ? *row : SessionAbilities::Row{};
    };
    WaylandSessionDescription sway = *WaylandSessionDescription::fromEnvironment(
        environment({{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "sway"}}));

    // Known from the environment only: nothing is claimed.
    SessionAbilities told = describeAbilities(sway);
    EXPECT_TRUE(told.limited);
    EXPECT_EQ(told.sessionName, QStringLiteral("Wayland (sway)"));
    EXPECT_EQ(told.binding, SessionAbilities::Binding::sway);
    // Not known to be missing either: the program only did not connect.
    for (Ability a : {Ability::clipboardHistory, Ability::paste, Ability::capture}) {
        EXPECT_FALSE(told.allows(a));
        EXPECT_EQ(rowOf(told, a).reason, Reason::notConnected);
    }
    // Read from the registry, what it lacks is missing.
    WaylandSessionDescription bare = sway;
    bare.addGlobals({"wl_seat", "zwlr_layer_shell_v1"});
    EXPECT_EQ(rowOf(describeAbilities(bare), Ability::clipboardHistory).reason, Reason::noProtocol);
    // Shortcuts always work through the desktop's own bindings of the command lines.
    EXPECT_TRUE(told.allows(Ability::shortcuts));
    EXPECT_EQ(rowOf(told, Ability::shortcuts).reason, Reason::desktopBinding);

    // Offered but not connected, then connected.
    sway.addGlobals({"zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1"});
    sway.addPortals({"org.freedesktop.portal.Screenshot"});
    SessionAbilities offered = describeAbilities(sway);
    EXPECT_FALSE(offered.allows(Ability::clipboardHistory));
    EXPECT_EQ(rowOf(offered, Ability::clipboardHistory),
              (SessionAbilities::Row{Ability::clipboardHistory, false, Reason::notConnected, "data-control"}));
    sway.historyRuns = sway.pasteRuns = sway.captureRuns = true;
    SessionAbilities running = describeAbilities(sway);
    EXPECT_TRUE(running.allows(Ability::clipboardHistory) && running.allows(Ability::paste) && running.allows(Ability::capture));
    EXPECT_EQ(rowOf(running, Ability::paste).means, QStringLiteral("virtual-keyboard"));
    EXPECT_EQ(rowOf(running, Ability::capture).means, QStringLiteral("Screenshot portal"));

    // Whatever a session offers, these stay forbidden.
    sway.shortcutsRun = true;
    const SessionAbilities everything = describeAbilities(sway);
    EXPECT_EQ(rowOf(everything, Ability::shortcuts).reason, Reason::supported);
    for (Ability a : {Ability::windowSnapping, Ability::keyHabits, Ability::remapping}) {
        EXPECT_FALSE(everything.allows(a));
        EXPECT_EQ(rowOf(everything, a).reason, Reason::forbidden);
    }

    // GNOME without data-control: history is refused with its reason; its keys bound in Settings.
    const SessionAbilities gnome = describeAbilities(
        *WaylandSessionDescription::fromEnvironment(environment({{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "GNOME"}})));
    EXPECT_EQ(gnome.binding, SessionAbilities::Binding::gnome);
    EXPECT_EQ(gnome.noticeKey, QStringLiteral("wayland-mutter"));
    EXPECT_EQ(rowOf(gnome, Ability::clipboardHistory).reason, Reason::noProtocol);

    // A session that limits nothing allows everything.
    EXPECT_TRUE(SessionAbilities{}.allows(Ability::windowSnapping));
}
