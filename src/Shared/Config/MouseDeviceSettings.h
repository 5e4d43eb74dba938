#pragma once

#include "Base/JsonFwd.h"

#include <optional>

// Pointer and wheel settings of one mouse (or of every mouse without settings of its own).
struct MouseDeviceSettings {
    // Pointer acceleration off.
    bool linearPointer = true;
    // 0.25 … 8.0; absent: the system's tracking speed applies.
    std::optional<double> pointerSpeed;
    bool windowsScrollDirection = true;
    bool linearScroll = true;
    // Lines per wheel notch, 1 … 20.
    int scrollLines = 3;

    bool operator==(const MouseDeviceSettings&) const = default;

    Json toJson() const;
    // Lenient, as a configuration section.
    static MouseDeviceSettings fromJson(const Json& value);
};
