#include "Base/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

Rect Rect::null()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
}

bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const
{
    if (isNull()) return null();
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

Rect Rect::integral() const
{
    if (isNull()) return null();
    const Rect s = standardized();
    const double x0 = std::floor(s.minX()), y0 = std::floor(s.minY());
    const double x1 = std::ceil(s.maxX()), y1 = std::ceil(s.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::maxX() const
{
    const Rect s = standardized();
    return s.origin.x + s.size.width;
}
double Rect::maxY() const
{
    const Rect s = standardized();
    return s.origin.y + s.size.height;
}
double Rect::midX() const
{
    const Rect s = standardized();
    return s.origin.x + s.size.width / 2;
}
double Rect::midY() const
{
    const Rect s = standardized();
    return s.origin.y + s.size.height / 2;
}
double Rect::width() const { return isNull() ? 0 : std::abs(size.width); }
double Rect::height() const { return isNull() ? 0 : std::abs(size.height); }

bool Rect::contains(Point p) const
{
    if (isEmpty()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const
{
    if (isNull() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

Rect Rect::intersection(const Rect& r) const
{
    if (isNull() || r.isNull()) return null();
    const double x0 = std::max(minX(), r.minX()), x1 = std::min(maxX(), r.maxX());
    const double y0 = std::max(minY(), r.minY()), y1 = std::min(maxY(), r.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::intersects(const Rect& r) const { return !intersection(r).isEmpty(); }

Rect Rect::united(const Rect& r) const
{
    if (isNull()) return r.standardized();
    if (r.isNull()) return standardized();
    const double x0 = std::min(minX(), r.minX()), x1 = std::max(maxX(), r.maxX());
    const double y0 = std::min(minY(), r.minY()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    if (s.size.width < 0 || s.size.height < 0) return null();
    return s;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull()) return null();
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

bool Rect::operator==(const Rect& other) const
{
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    const Rect a = standardized(), b = other.standardized();
    return a.origin == b.origin && a.size == b.size;
}

QRectF Rect::toQRectF() const
{
    if (isNull()) return {};
    const Rect s = standardized();
    return {s.origin.x, s.origin.y, s.size.width, s.size.height};
}
