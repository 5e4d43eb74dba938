#include "Platform/Linux/WaylandSessionDescription.h"

#include "Platform/Host.h"
#include "Platform/SessionAbilities.h"

namespace {

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME", "sway", "KDE").
WaylandSessionDescription::Compositor compositorOfDesktop(const QString& desktops)
{
    for (const QString& name : desktops.split(u':', Qt::SkipEmptyParts)) {
        const QString lower = name.trimmed().toLower();
        if (lower == QLatin1String("sway") || lower == QLatin1String("wlroots") || lower == QLatin1String("river")
            || lower == QLatin1String("hyprland") || lower == QLatin1String("labwc") || lower == QLatin1String("wayfire"))
            return WaylandSessionDescription::Compositor::wlroots;
        if (lower == QLatin1String("kde")) return WaylandSessionDescription::Compositor::kwin;
        if (lower == QLatin1String("gnome") || lower == QLatin1String("gnome-classic"))
            return WaylandSessionDescription::Compositor::mutter;
    }
    return WaylandSessionDescription::Compositor::unknown;
}

}  // namespace

std::optional<WaylandSessionDescription> WaylandSessionDescription::fromEnvironment(const QProcessEnvironment& environment)
{
    WaylandSessionDescription session;
    session.display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    const bool typeSaysWayland = environment.value(QStringLiteral("XDG_SESSION_TYPE"))
                                     .compare(QLatin1String("wayland"), Qt::CaseInsensitive)
                                 == 0;
    if (session.display.isEmpty()) {
        if (!typeSaysWayland) return std::nullopt;
        // What libwayland connects to when the variable is unset.
        session.display = QStringLiteral("wayland-0");
    }
    session.xwayland = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    session.desktopName = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).trimmed();
    session.compositor = compositorOfDesktop(session.desktopName);
    if (session.compositor == Compositor::unknown) {
        if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty()) {
            session.compositor = Compositor::wlroots;
            if (session.desktopName.isEmpty()) session.desktopName = QStringLiteral("sway");
        } else if (environment.value(QStringLiteral("KDE_FULL_SESSION")) == QLatin1String("true")) {
            session.compositor = Compositor::kwin;
        }
    }
    return session;
}

std::optional<WaylandSessionDescription> WaylandSessionDescription::current()
{
    return fromEnvironment(QProcessEnvironment::systemEnvironment());
}

void WaylandSessionDescription::addGlobals(const QStringList& interfaces)
{
    registryRead = true;
    bool kde = false, wlr = false, gtk = false;
    for (const QString& name : interfaces) {
        if (name == QLatin1String("zwlr_data_control_manager_v1") || name == QLatin1String("ext_data_control_manager_v1"))
            dataControl = true;
        else if (name == QLatin1String("zwp_virtual_keyboard_manager_v1"))
            virtualKeyboard = true;
        else if (name == QLatin1String("zwlr_screencopy_manager_v1")
                 || name == QLatin1String("ext_image_copy_capture_manager_v1"))
            screencopy = true;
        else if (name == QLatin1String("zwlr_layer_shell_v1"))
            layerShell = true;
        // wlroots offers two of KWin's old protocols itself (server-side decorations, idle):
        // they tell nothing.
        if ((name.startsWith(QLatin1String("org_kde_")) || name.startsWith(QLatin1String("kde_")))
            && name != QLatin1String("org_kde_kwin_server_decoration_manager") && name != QLatin1String("org_kde_kwin_idle"))
            kde = true;
        else if (name.startsWith(QLatin1String("zwlr_")))
            wlr = true;
        else if (name == QLatin1String("gtk_shell1"))
            gtk = true;
    }
    if (compositor == Compositor::unknown) {
        // KWin also offers some zwlr_ protocols (layer shell): its own names decide first.
        if (kde)
            compositor = Compositor::kwin;
        else if (gtk)
            compositor = Compositor::mutter;
        else if (wlr)
            compositor = Compositor::wlroots;
    }
}

void WaylandSessionDescription::addPortals(const QStringList& interfaces)
{
    portalsRead = true;
    for (const QString& name : interfaces) {
        if (name == QLatin1String("org.freedesktop.portal.Screenshot"))
            screenshotPortal = true;
        else if (name == QLatin1String("org.freedesktop.portal.GlobalShortcuts"))
            globalShortcutsPortal = true;
        else if (name == QLatin1String("org.freedesktop.portal.RemoteDesktop"))
            remoteDesktopPortal = true;
    }
}

QString WaylandSessionDescription::compositorName() const
{
    switch (compositor) {
    case Compositor::wlroots:
        return desktopName.isEmpty() || desktopName.contains(u':') ? QStringLiteral("wlroots") : desktopName;
    case Compositor::kwin: return QStringLiteral("KWin");
    case Compositor::mutter: return QStringLiteral("GNOME Shell");
    case Compositor::unknown: break;
    }
    return QStringLiteral("Wayland");
}

SessionAbilities describeAbilities(const WaylandSessionDescription& session)
{
    using Ability = SessionAbilities::Ability;
    using Reason = SessionAbilities::Reason;
    SessionAbilities out;
    out.limited = true;
    out.sessionName = session.compositor == WaylandSessionDescription::Compositor::unknown
                          ? QStringLiteral("Wayland")
                          : QStringLiteral("Wayland (%1)").arg(session.compositorName());
    switch (session.compositor) {
    case WaylandSessionDescription::Compositor::wlroots:
        out.noticeKey = QStringLiteral("wayland-wlroots");
        // Only sway's configuration has the bindsym form; other wlroots compositors name keys their own way.
        if (session.desktopName.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0)
            out.binding = SessionAbilities::Binding::sway;
        break;
    case WaylandSessionDescription::Compositor::kwin:
        out.noticeKey = QStringLiteral("wayland-kwin");
        out.binding = SessionAbilities::Binding::kde;
        break;
    case WaylandSessionDescription::Compositor::mutter:
        out.noticeKey = QStringLiteral("wayland-mutter");
        out.binding = SessionAbilities::Binding::gnome;
        break;
    case WaylandSessionDescription::Compositor::unknown: out.noticeKey = QStringLiteral("wayland"); break;
    }

    // A facility is allowed when the program's client for it runs. Otherwise the compositor lacks
    // it only where that is known (its registry read, or GNOME Shell, which has no data-control);
    // else the program did not connect to it.
    const auto facility = [&out, &session](Ability ability, bool runs, bool offered, const QString& offeredMeans,
                                           const QString& missingMeans, bool knownMissing = false) {
        if (runs) return out.rows.push_back({ability, true, Reason::supported, offeredMeans});
        const bool absent = !offered && (session.registryRead || knownMissing);
        out.rows.push_back(
            {ability, false, absent ? Reason::noProtocol : Reason::notConnected, offered ? offeredMeans : missingMeans});
    };
    facility(Ability::clipboardHistory, session.historyRuns, session.dataControl, QStringLiteral("data-control"),
             QStringLiteral("data-control"), session.compositor == WaylandSessionDescription::Compositor::mutter);
    const QString pasteMeans = session.virtualKeyboard ? QStringLiteral("virtual-keyboard")
                                                       : QStringLiteral("RemoteDesktop portal");
    facility(Ability::paste, session.pasteRuns, session.virtualKeyboard || session.remoteDesktopPortal, pasteMeans,
             QStringLiteral("virtual-keyboard / RemoteDesktop portal"));
    const QString captureMeans = session.screenshotPortal ? QStringLiteral("Screenshot portal")
                                 : session.screencopy     ? QStringLiteral("screencopy")
                                                          : QStringLiteral("screencopy / Screenshot portal");
    facility(Ability::capture, session.captureRuns, session.screenshotPortal || session.screencopy, captureMeans,
             QStringLiteral("Screenshot portal / screencopy"));
    if (session.shortcutsRun)
        out.rows.push_back({Ability::shortcuts, true, Reason::supported, QStringLiteral("GlobalShortcuts portal")});
    else
        out.rows.push_back({Ability::shortcuts, true, Reason::desktopBinding, QString()});
    out.rows.push_back({Ability::windowSnapping, false, Reason::forbidden, QString()});
    out.rows.push_back({Ability::keyHabits, false, Reason::forbidden, QString()});
    out.rows.push_back({Ability::remapping, false, Reason::forbidden, QString()});
    // The displays Xwayland reports are not the compositor's outputs: their modes stay the desktop's.
    out.rows.push_back({Ability::displayModes, false, Reason::desktopSettings, QString()});
    return out;
}

void chooseLinuxQtPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (!WaylandSessionDescription::current()) return;
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}
