#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The interface names of the globals that the compositor at `display` (what WAYLAND_DISPLAY names)
// offers, as its registry lists them: what the session lets the program speak (data-control,
// the virtual keyboard, screen copy, …). None when no compositor answers within `timeout`.
std::optional<QStringList> waylandGlobals(const QString& display, std::chrono::milliseconds timeout = std::chrono::seconds(2));
