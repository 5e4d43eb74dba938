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

} // namespace DesktopUtilities
