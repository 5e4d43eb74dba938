#pragma once

#include "Platform/SystemTiling.h"

#include <QString>

#include <optional>

// The system's own window tiling by edge drag, which competes with drag snapping: the snapper stays
// out of its way while it is on, and the settings offer to switch it off. Every user asks here; the
// answer is the host's (the "com.apple.WindowManager" preferences, or on Linux the window
// manager's own edge tiling). Main thread only.
namespace NativeTiling {

inline QString edgeDragKey() { return QStringLiteral("EnableTilingByEdgeDrag"); }
inline QString topEdgeDragKey() { return QStringLiteral("EnableTopTilingByEdgeDrag"); }
inline QString optionAcceleratorKey() { return QStringLiteral("EnableTilingOptionAccelerator"); }

// Whether the system's tiling setting under `key` is on; a setting never written counts as on.
bool enabled(const QString& key);
// Switches all three settings off.
void disableDragTiling();
// Opens the system's settings page for them.
void openSystemSettings();
// The window manager's edge action that competes with drag snapping without taking drags over;
// none when there is none or it is off.
std::optional<SystemTiling::EdgeAction> edgeAction();

}  // namespace NativeTiling
