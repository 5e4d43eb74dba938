#pragma once

#include "Base/Geometry.h"

#include <QString>

#include <optional>

// The frames the window snapping group expects of an area, and how it compares and writes them.
namespace SelfTestWindows {

// Each of x, y, width and height within `tolerance` of the expected; false without a frame.
bool near(const std::optional<Rect>& frame, const Rect& expected, double tolerance);
// "minX,minY width×height" of the values truncated toward zero; "?" without a rectangle.
QString describe(const std::optional<Rect>& rect);

// The left half, the top-left quarter and the whole of an area (the halves rounded down), and the
// 900 × 600 rectangle centred in it, made integral.
Rect leftHalf(const Rect& area);
Rect topLeftQuarter(const Rect& area);
Rect centred(const Rect& area);

}  // namespace SelfTestWindows
