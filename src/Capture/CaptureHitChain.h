#pragma once

#include "Base/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

// The nest of rectangles under a point of a frozen display: the known controls of the window
// under it (smallest first), the window's visible rectangle, then the display. Pure functions in
// display-local points (y up).
namespace CaptureHitChain {

struct Result {
    std::vector<Rect> chain;
    std::optional<int> windowIndex;
};

// minX, minY, width and height each within 0.5.
bool rectsNearlyEqual(const Rect& a, const Rect& b);
// `windows` front to back; `controlsForWindow` gives the known controls of a window index.
Result hitChain(const std::vector<Rect>& windows, const std::function<std::vector<Rect>(int)>& controlsForWindow, Point at,
                const Rect& screenBounds, bool windowsOnly);
// The controls clipped to `within`, without slivers (under 8 points), the rectangle itself and
// near-duplicates, in input order.
std::vector<Rect> sanitizeControls(const std::vector<Rect>& controls, const Rect& within);

}  // namespace CaptureHitChain
