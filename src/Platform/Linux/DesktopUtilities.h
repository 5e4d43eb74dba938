#pragma once

#include "Platform/Linux/DesktopEntries.h"

#include <QString>

#include <optional>

// The desktop's equivalents of the utilities in the Mac's Utilities folder ("Terminal", "Activity
// Monitor", "Disk Utility"), as desktop entries.
namespace DesktopUtilities {

// The path of the entry that stands for the utility `name` among `entries`; none when the desktop
// has none (or `name` is no such utility). First the kind's well-known programs (desktop-file IDs
// in order); then the first application entry (data folders in order, then file name) that has the
// kind's categories and is shown, preferring one that needs no terminal; then the kind's fallback
// IDs. Only entries whose Exec can be read count. Reads the folders on every call.
std::optional<QString> entry(const DesktopEntries& entries, const QString& name);

// Where the desktop names no settings program (a plain window manager), the standalone settings
// program its users run for a pane of the Mac's System Settings (its identifier, with or without
// a section): the first of the pane's well-known programs (desktop-file IDs in order: ARandR or
// LXRandR for displays, the network connection editor for Wi-Fi and the network, PulseAudio's
// volume control for sound, LXAppearance for the appearance, LXInput for the mouse and keyboard,
// Blueman for Bluetooth, the printer settings) whose entry is shown, says it is a settings program
// (Categories holds Settings) and has an Exec that can be read. None for a pane without one.
std::optional<QString> settingsProgram(const DesktopEntries& entries, const QString& pane);

}  // namespace DesktopUtilities
