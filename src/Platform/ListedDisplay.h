#pragma once

#include "Base/Geometry.h"

#include <QString>

#include <cstdint>
#include <optional>

// A display as the window system lists it (Displays::Display): a value that code placing windows
// holds without needing the display list itself. Frames are in the window system's coordinates.
struct ListedDisplay {
    // The display number of the device description; absent when the description has none.
    std::optional<std::uint32_t> number;
    QString name;
    Rect frame;
    // The frame less the menu bar and the Dock.
    Rect visibleFrame;
    double backingScale = 1;
    bool operator==(const ListedDisplay&) const = default;
};
