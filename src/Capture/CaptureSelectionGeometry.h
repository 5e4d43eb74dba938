#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureSelectionHandle.h"

#include <optional>
#include <vector>

// The arithmetic of the capture canvas's rectangle selection: the handle under a point, snapping
// to guide lines, the rectangle a drag spans, resizing with a locked width-to-height ratio and the
// end point of a square. Pure functions in canvas points (y up: top is maxY); they never fail.
namespace CaptureSelectionGeometry {

// The handle of `rect` within `reach` of `p` (corners where two edges are near; ties go to left
// and bottom), or none; an empty rectangle has no handles.
std::optional<CaptureSelectionHandle> handle(Point p, const Rect& rect, double reach);
// `value` moved to the nearest guide within `tolerance` (of equally near ones the later), else
// unchanged.
double snap(double value, const std::vector<double>& guides, double tolerance);
// The rectangle a drag from `start` to `pointer` spans, the pointer clamped into `bounds`; with a
// ratio > 0 the box keeps it and stops at the bounds.
Rect rect(Point start, Point pointer, const Rect& bounds, std::optional<double> aspectRatio);
// `from` resized by `handle` moved by `delta`, keeping `ratio`; at least 1 × 1.
Rect resizedLocked(const Rect& from, CaptureSelectionHandle handle, Size delta, const Rect& bounds, double ratio);
// The moving edges of `rect` caught by the guides; the input when the result would be thinner
// than 1 point.
Rect snapResized(const Rect& rect, CaptureSelectionHandle handle, const std::vector<double>& xGuides,
                 const std::vector<double>& yGuides, const Rect& bounds, double tolerance);
// The corner opposite `start` of the square that follows the larger drag component, within bounds.
Point squareEnd(Point start, Point pointer, const Rect& bounds);

}  // namespace CaptureSelectionGeometry
