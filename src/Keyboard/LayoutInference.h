#pragma once

#include "Platform/EventFlags.h"
#include "Shared/Config/KeyboardLayoutKind.h"

#include <QString>

#include <cstdint>
#include <optional>

// Learns a keyboard's layout from Windows chords that arrive with telling modifiers: the Win key of
// a Mac-layout keyboard sends Option, its Alt position sends Command. Touched only on the event-tap
// thread.
struct LayoutInference {
    // The layout the pending observations point to, the keyboard that produced them (absent when
    // no keyboard was known) and how many were seen in a row.
    std::optional<KeyboardLayoutKind> pendingLayout;
    std::optional<QString> pendingDevice;
    int pendingCount = 0;

    // Observes one key-down on a keyboard now taken to be `current`: the layout to switch to, or
    // nothing.
    std::optional<KeyboardLayoutKind> observe(std::uint16_t keyCode, EventFlags flags, KeyboardLayoutKind current,
                                              const std::optional<QString>& device);

private:
    void clear();
};
