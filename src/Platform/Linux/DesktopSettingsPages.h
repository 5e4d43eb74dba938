#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The running desktop's own settings pages for the Mac's System Settings addresses: a pane or a
// section of one ("x-apple.systempreferences:<pane>[?<section>]") and the settings application as
// a whole. GNOME opens a page with "gnome-control-center <panel>", KDE Plasma with
// "systemsettings <module>", Xfce with a settings program of its own per page. A place the
// desktop has no page for has none here (the Mac's privacy permissions, its backups and the like).
namespace DesktopSettingsPages {

enum class Desktop { unknown, gnome, kde, xfce };

// The desktop named by $XDG_CURRENT_DESKTOP ("ubuntu:GNOME", "KDE", "XFCE"): the first name of
// the list that is one of the three, compared without regard to case.
Desktop fromCurrentDesktop(const QString& names);
Desktop current();

// A program and its arguments, started without a shell.
struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// The page of `desktop` for a pane identifier, with or without its section; none when it has none.
std::optional<Command> pane(Desktop desktop, const QString& identifier);
// The desktop's settings application.
std::optional<Command> settingsApplication(Desktop desktop);

}  // namespace DesktopSettingsPages
