#pragma once

#include "Base/Geometry.h"

#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

// The displays in accessibility coordinates (origin at the top-left corner of the primary display,
// y growing downwards), and the flip between those and the window system's coordinates (origin at
// the bottom-left corner of the primary display, y growing upwards). Every call reads the current
// displays; nothing is kept.
namespace ScreenGeometry {

struct Screen {
    // The display number; 0 when the display has none.
    std::uint32_t id = 0;
    Rect frame;
    // The visible frame (less the menu bar and the Dock).
    Rect area;
    bool operator==(const Screen&) const = default;
};

// The displays left to right, and top to bottom within a column; empty when there is none.
std::vector<Screen> screens();

// The rectangle flipped between the two coordinate spaces; the same operation serves both ways.
Rect appKitRect(const Rect& rect);

// The position in `in` of the display that holds the rectangle (accessibility coordinates): the one
// with the largest overlap, the first on a tie; failing any overlap, the first whose frame holds
// the rectangle's centre; else absent.
std::optional<std::size_t> index(const Rect& of, const std::vector<Screen>& in);

// Qt places the program's own windows in its global coordinates, which run like accessibility
// coordinates from wherever Qt puts the primary display. These convert a rectangle there to the
// window system's coordinates and back.
Rect fromQt(const QRect& global);
QRect toQt(const Rect& windowSystemRect);

}  // namespace ScreenGeometry
