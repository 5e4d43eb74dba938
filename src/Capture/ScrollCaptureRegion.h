#pragma once

#include "Base/Geometry.h"

#include <QString>

#include <cstdint>

// The region of a scrolling capture: the display that holds it and the selection in the
// coordinates each step needs. A plain record.
struct ScrollCaptureRegion {
    // The system's identifier of the display that holds the selection.
    std::uint32_t display = 0;
    // That display's frame in global screen coordinates (bottom-left origin), in points.
    Rect screen;
    // The selection in global screen coordinates (bottom-left origin), in points.
    Rect area;
    // The selection on the display, in points from the display's top-left corner.
    Rect source;
    // The size of every frame in pixels.
    int width = 0;
    int height = 0;

    bool operator==(const ScrollCaptureRegion&) const = default;
};

// Why a scrolling capture ended without a picture.
enum class ScrollCaptureError { screenChanged, windowChanged, noImage };

// The error's text, localised.
QString description(ScrollCaptureError error);
