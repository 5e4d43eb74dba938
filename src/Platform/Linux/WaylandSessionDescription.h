#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// A Wayland session as the program finds it: which compositor runs it, whether Xwayland is there,
// and which of the protocols and desktop portals the program can use it offers. Made from the
// environment first; the compositor's registry (its globals by interface name) and the portals
// found on the session bus are added once they are read. A value: what a field has not been told
// stays false, so nothing is offered on a guess.
struct WaylandSessionDescription {
    enum class Compositor {
        unknown,
        wlroots,  // sway and the other wlroots compositors
        kwin,  // KDE Plasma
        mutter,  // GNOME Shell
    };

    Compositor compositor = Compositor::unknown;
    // The compositor's own name as the environment gives it ("sway", "KDE", "GNOME"); empty if none.
    QString desktopName;
    // The socket's name (WAYLAND_DISPLAY), and whether X clients run beside it (Xwayland: DISPLAY set).
    QString display;
    bool xwayland = false;

    // From the registry's globals.
    bool registryRead = false;
    bool dataControl = false;  // zwlr_data_control_manager_v1 or ext_data_control_manager_v1
    bool virtualKeyboard = false;  // zwp_virtual_keyboard_manager_v1
    bool screencopy = false;  // zwlr_screencopy_manager_v1 or ext_image_copy_capture_manager_v1
    bool layerShell = false;  // zwlr_layer_shell_v1

    // From the session bus: xdg-desktop-portal with these interfaces.
    bool portalsRead = false;
    bool screenshotPortal = false;  // org.freedesktop.portal.Screenshot
    bool globalShortcutsPortal = false;  // org.freedesktop.portal.GlobalShortcuts
    bool remoteDesktopPortal = false;  // org.freedesktop.portal.RemoteDesktop
    // A StatusNotifier host (org.kde.StatusNotifierWatcher) shows the tray item.
    bool statusNotifierHost = false;

    // What the program itself can do with these, once its clients for them run: set by the
    // component that speaks the protocol, when it has connected.
    bool historyRuns = false;  // clipboard history through data-control
    bool pasteRuns = false;  // keys to the front application (virtual keyboard or portal)
    bool captureRuns = false;  // screen images (portal or screencopy)
    bool shortcutsRun = false;  // shortcuts bound through the GlobalShortcuts portal

    // The session these variables describe, or none when they describe no Wayland session: a
    // socket named by WAYLAND_DISPLAY (or XDG_SESSION_TYPE=wayland, whose socket is then
    // "wayland-0"), and the compositor from XDG_CURRENT_DESKTOP, SWAYSOCK or KDE_FULL_SESSION.
    static std::optional<WaylandSessionDescription> fromEnvironment(const QProcessEnvironment& environment);
    // The process's own.
    static std::optional<WaylandSessionDescription> current();

    // Adds what the registry lists (interface names of the globals); a compositor still unknown is
    // told by its own protocols (KWin's org_kde_* and kde_* beside the two wlroots offers too,
    // wlroots' zwlr_*, Mutter's gtk_shell1).
    void addGlobals(const QStringList& interfaces);
    // Adds the portal interfaces the session bus offers (their full D-Bus names).
    void addPortals(const QStringList& interfaces);

    // "sway", "KWin", "GNOME Shell" or "Wayland" for a compositor not known.
    QString compositorName() const;

    bool operator==(const WaylandSessionDescription&) const = default;
};

class SessionAbilities;

// What `session` lets the program do, row by row, as the user is told.
SessionAbilities describeAbilities(const WaylandSessionDescription& session);
