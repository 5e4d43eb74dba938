#include "Capture/CaptureSelectionGeometry.h"

#include <algorithm>
#include <cmath>

namespace CaptureSelectionGeometry {

namespace {

Point clampedInto(Point p, const Rect& b)
{
    return {std::min(std::max(p.x, b.minX()), b.maxX()), std::min(std::max(p.y, b.minY()), b.maxY())};
}

bool movesMinX(CaptureSelectionHandle h)
{
    return h == CaptureSelectionHandle::left || h == CaptureSelectionHandle::topLeft || h == CaptureSelectionHandle::bottomLeft;
}
bool movesMaxX(CaptureSelectionHandle h)
{
    return h == CaptureSelectionHandle::right || h == CaptureSelectionHandle::topRight
           || h == CaptureSelectionHandle::bottomRight;
}
bool movesMinY(CaptureSelectionHandle h)
{
    return h == CaptureSelectionHandle::bottom || h == CaptureSelectionHandle::bottomLeft
           || h == CaptureSelectionHandle::bottomRight;
}
bool movesMaxY(CaptureSelectionHandle h)
{
    return h == CaptureSelectionHandle::top || h == CaptureSelectionHandle::topLeft || h == CaptureSelectionHandle::topRight;
}

}  // namespace

std::optional<CaptureSelectionHandle> handle(Point p, const Rect& r, double reach)
{
    using H = CaptureSelectionHandle;
    if (r.isEmpty()) return std::nullopt;
    if (p.x < r.minX() - reach || p.x > r.maxX() + reach || p.y < r.minY() - reach || p.y > r.maxY() + reach) return std::nullopt;
    const double dL = std::abs(p.x - r.minX()), dR = std::abs(p.x - r.maxX());
    const double dB = std::abs(p.y - r.minY()), dT = std::abs(p.y - r.maxY());
    int horizontal = 0;  // -1 left, +1 right
    if (dL <= reach && dR <= reach)
        horizontal = dL <= dR ? -1 : 1;
    else if (dL <= reach)
        horizontal = -1;
    else if (dR <= reach)
        horizontal = 1;
    int vertical = 0;  // -1 bottom, +1 top
    if (dB <= reach && dT <= reach)
        vertical = dB <= dT ? -1 : 1;
    else if (dB <= reach)
        vertical = -1;
    else if (dT <= reach)
        vertical = 1;
    if (horizontal && vertical) {
        if (vertical > 0) return horizontal < 0 ? H::topLeft : H::topRight;
        return horizontal < 0 ? H::bottomLeft : H::bottomRight;
    }
    if (horizontal) return horizontal < 0 ? H::left : H::right;
    if (vertical) return vertical < 0 ? H::bottom : H::top;
    return std::nullopt;
}

double snap(double value, const std::vector<double>& guides, double tolerance)
{
    double best = value, limit = tolerance;
    for (const double g : guides) {
        const double d = std::abs(g - value);
        if (d <= limit) {
            best = g;
            limit = d;
        }
    }
    return best;
}

Rect rect(Point s, Point pointer, const Rect& b, std::optional<double> aspectRatio)
{
    const Point p = clampedInto(pointer, b);
    if (!aspectRatio || !(*aspectRatio > 0))
        return Rect(std::min(p.x, s.x), std::min(p.y, s.y), std::abs(p.x - s.x), std::abs(p.y - s.y));
    const double k = *aspectRatio;
    const double dx = p.x - s.x, dy = p.y - s.y;
    const bool right = dx >= 0, up = dy >= 0;
    const double roomX = right ? std::max(0.0, b.maxX() - s.x) : std::max(0.0, s.x - b.minX());
    const double roomY = up ? std::max(0.0, b.maxY() - s.y) : std::max(0.0, s.y - b.minY());
    double w, h;
    if (std::abs(dx) / k >= std::abs(dy)) {
        w = std::abs(dx);
        h = std::abs(dx) / k;
    } else {
        w = std::abs(dy) * k;
        h = std::abs(dy);
    }
    if (roomX < w) {
        h = roomX / k;
        w = roomX;
    }
    if (roomY < h) {
        w = k * roomY;
        h = roomY;
    }
    return Rect(right ? s.x : s.x - w, up ? s.y : s.y - h, w, h);
}

Rect resizedLocked(const Rect& r, CaptureSelectionHandle h, Size delta, const Rect& b, double k)
{
    using H = CaptureSelectionHandle;
    if (h == H::left || h == H::right) {
        const double anchor = h == H::left ? r.maxX() : r.minX();
        const double moving = (h == H::left ? r.minX() : r.maxX()) + delta.width;
        const bool forward = anchor <= moving;
        const double room = forward ? b.maxX() - anchor : anchor - b.minX();
        double w = std::min(std::max(room, 1.0), std::max(std::abs(moving - anchor), 1.0));
        double hh = w / k;
        if (hh > b.height()) {
            hh = b.height();
            w = std::min(k * hh, std::max(room, 1.0));
        }
        double y = std::max(r.midY() - hh / 2, b.minY());
        y = std::min(y, b.maxY() - hh);
        const double x = forward ? anchor : anchor - w;
        return Rect(x, y, std::max(w, 1.0), std::max(hh, 1.0));
    }
    if (h == H::top || h == H::bottom) {
        const double anchor = h == H::top ? r.minY() : r.maxY();
        const double moving = (h == H::top ? r.maxY() : r.minY()) + delta.height;
        const bool forward = anchor <= moving;
        const double room = forward ? b.maxY() - anchor : anchor - b.minY();
        double hh = std::min(std::max(room, 1.0), std::max(std::abs(moving - anchor), 1.0));
        double w = k * hh;
        if (w > b.width()) {
            w = b.width();
            hh = std::min(w / k, std::max(room, 1.0));
        }
        double x = std::max(r.midX() - w / 2, b.minX());
        x = std::min(x, b.maxX() - w);
        const double y = forward ? anchor : anchor - hh;
        return Rect(x, y, std::max(w, 1.0), std::max(hh, 1.0));
    }
    const bool leftCorner = h == H::topLeft || h == H::bottomLeft;
    const bool topCorner = h == H::topLeft || h == H::topRight;
    const double anchorX = leftCorner ? r.maxX() : r.minX();
    const double anchorY = topCorner ? r.minY() : r.maxY();
    const double movingX = (leftCorner ? r.minX() : r.maxX()) + delta.width;
    const double movingY = (topCorner ? r.maxY() : r.minY()) + delta.height;
    const bool right = anchorX <= movingX, up = anchorY <= movingY;
    const double roomX = right ? std::max(1.0, b.maxX() - anchorX) : std::max(1.0, anchorX - b.minX());
    const double roomY = up ? std::max(1.0, b.maxY() - anchorY) : std::max(1.0, anchorY - b.minY());
    const double dragW = std::abs(movingX - anchorX), dragH = std::abs(movingY - anchorY);
    double w, hh;
    if (dragH <= dragW / k) {
        w = dragW;
        hh = dragW / k;
    } else {
        hh = dragH;
        w = dragH * k;
    }
    if (roomX < w) hh = roomX / k;
    double width = roomY < hh ? k * roomY : (roomX < w ? roomX : w);
    width = std::max(std::min(width, roomX), 1.0);
    const double height = std::max(std::min(roomY, hh), 1.0);
    return Rect(right ? anchorX : anchorX - width, up ? anchorY : anchorY - height, width, height);
}

Rect snapResized(const Rect& r, CaptureSelectionHandle h, const std::vector<double>& xGuides, const std::vector<double>& yGuides,
                 const Rect& b, double t)
{
    double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
    if (movesMinX(h)) minX = snap(minX, xGuides, t);
    if (movesMaxX(h)) maxX = snap(maxX, xGuides, t);
    if (movesMinY(h)) minY = snap(minY, yGuides, t);
    if (movesMaxY(h)) maxY = snap(maxY, yGuides, t);
    minX = std::min(std::max(minX, b.minX()), b.maxX());
    maxX = std::min(std::max(maxX, b.minX()), b.maxX());
    if (maxX - minX < 1) return r;
    minY = std::min(std::max(minY, b.minY()), b.maxY());
    maxY = std::min(std::max(maxY, b.minY()), b.maxY());
    if (maxY - minY < 1) return r;
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Point squareEnd(Point s, Point pointer, const Rect& b)
{
    const Point p = clampedInto(pointer, b);
    const double dx = p.x - s.x, dy = p.y - s.y;
    const double sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const double roomX = dx >= 0 ? b.maxX() - s.x : s.x - b.minX();
    const double roomY = dy >= 0 ? b.maxY() - s.y : s.y - b.minY();
    const double side = std::min({roomX, roomY, std::max(std::abs(dx), std::abs(dy))});
    return {s.x + sx * side, s.y + sy * side};
}

}  // namespace CaptureSelectionGeometry
