#pragma once

#include <QString>

#include <array>

// A privacy permission that the permission guide walks the user through.
enum class PermissionKind { accessibility, inputMonitoring, pasteboard, fullDiskAccess };

namespace PermissionKinds {

inline constexpr std::array<PermissionKind, 4> allCases = {PermissionKind::accessibility, PermissionKind::inputMonitoring,
                                                           PermissionKind::pasteboard, PermissionKind::fullDiskAccess};
// What the program needs in order to work.
inline constexpr std::array<PermissionKind, 3> required = {PermissionKind::accessibility, PermissionKind::inputMonitoring,
                                                           PermissionKind::pasteboard};

// Whether Accessibility also covers Input Monitoring on this system (major version 27 and
// later); read once per host.
bool accessibilityCoversInputMonitoring();

// The permission's own name, the name of its list in System Settings, and what to do there.
QString title(PermissionKind kind);
QString paneTitle(PermissionKind kind);
QString instruction(PermissionKind kind);

// Asks the system for the permission where it has a request, and opens its System Settings pane.
void open(PermissionKind kind);

}  // namespace PermissionKinds
