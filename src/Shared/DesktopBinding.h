#pragma once

#include "Platform/SessionAbilities.h"
#include "Shared/Config/WinShortcut.h"

#include <QString>

#include <optional>

// How the user binds one of the program's command-line actions to keys in the desktop's own
// keyboard settings, where the session keeps global keys to itself (Wayland).
namespace DesktopBinding {

// The command line that runs the action: the program's path (quoted for a shell where it needs
// it), a space and the action's switch.
QString command(const QString& program, const QString& actionSwitch);
// The keys in sway's notation ("Mod4+Shift+v": Super is Mod4, Alt Mod1, keys by their X keysym
// names); empty for a key without one.
QString swayKeys(const WinShortcut& keys);
// What to enter: on sway the `bindsym` line; on KDE and GNOME where to add the command and the
// keys; elsewhere the command with the keys. Without keys, the command to give a key of one's choice.
QString text(SessionAbilities::Binding binding, const std::optional<WinShortcut>& keys, const QString& command);

}  // namespace DesktopBinding
