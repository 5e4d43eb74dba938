#pragma once

#include "Base/Geometry.h"

#include <algorithm>
#include <cmath>

// The vector arithmetic of the capture geometry on points taken as vectors. Each function is the
// plain formula, so that results are reproducible to the last bit wherever they are computed.
namespace CaptureVector {

inline Point difference(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point sum(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point scaled(Point v, double factor) { return {v.x * factor, v.y * factor}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
// The z component of the cross product: a.x·b.y − a.y·b.x.
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double length(Point v) { return std::sqrt(dot(v, v)); }
inline double distance(Point a, Point b) { return length(difference(a, b)); }

// The point with x clamped to [minX, maxX] and y to [minY, maxY] of `bounds`.
inline Point clamped(Point p, const Rect& bounds)
{
    return {std::min(std::max(p.x, bounds.minX()), bounds.maxX()), std::min(std::max(p.y, bounds.minY()), bounds.maxY())};
}

}  // namespace CaptureVector
