#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The interface names of the globals that the compositor at `display` (what WAYLAND_DISPLAY names)
// offers, as its registry lists them: what the session lets the program speak (data-control,
// the virtual keyboard, screen copy, …). None when no compositor answers within `timeout`.
struct wl_display;
struct wl_registry;
struct wl_registry_listener;

// Connects to the compositor at `display` (empty: the one WAYLAND_DISPLAY names) and hears its
// globals through `listener` in one round trip; false when no compositor answers. `connection` and
// `registry` are set as far as it got, for the caller to release.
bool waylandConnectForGlobals(const QString& display, wl_display*& connection, wl_registry*& registry,
                              const wl_registry_listener* listener, void* data);

std::optional<QStringList> waylandGlobals(const QString& display, std::chrono::milliseconds timeout = std::chrono::seconds(2));
