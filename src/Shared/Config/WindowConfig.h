#pragma once

#include "Base/JsonFwd.h"

// The window snapping section of the configuration.
struct WindowConfig {
    bool enabled = true;
    // Snapping by dragging a window to a screen edge or corner.
    bool dragToSnap = true;
    // After a snap to one half, the other windows are offered for the other half.
    bool snapAssist = true;

    bool operator==(const WindowConfig&) const = default;

    Json toJson() const;
    static WindowConfig fromJson(const Json& value);
};
