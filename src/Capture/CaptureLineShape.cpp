#include "Capture/CaptureLineShape.h"

#include "Capture/CaptureVector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace CaptureVector;

namespace {

// The point a fraction `t` of the way from `a` to `b`.
Point lineShapeLerp(Point a, Point b, double t) { return sum(a, scaled(difference(b, a), t)); }

constexpr double joinTolerance = 1e-5;
constexpr int nearestMaximumDepth = 12;

bool withinJoinTolerance(Point a, Point b) { return distance(a, b) <= joinTolerance; }

// The recursive search of CaptureBezierSegment::nearest over pieces of one segment.
struct NearestPointSearch {
    const CaptureBezierSegment& whole;
    Point target;
    double precision;
    double best;
    bool includingEndpoints;
    CaptureBezierSegment::NearestTrace* trace;
    std::optional<CaptureBezierSegment::Nearest> answer;

    void search(const CaptureBezierSegment& piece, double t0, double t1, int depth)
    {
        if (trace) trace->deepestLevel = std::max(trace->deepestLevel, depth);

        const std::array<Point, 4> points{piece.start, piece.firstControl, piece.secondControl, piece.end};
        double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
        for (const Point& q : points) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        if (target.x < minX - best || target.x > maxX + best || target.y < minY - best || target.y > maxY + best) return;

        const Point chord = difference(piece.end, piece.start);
        const double d1 = distance(sum(piece.start, {chord.x / 3, chord.y / 3}), piece.firstControl);
        const double d2 = distance(sum(piece.start, {2 * chord.x / 3, 2 * chord.y / 3}), piece.secondControl);
        if (std::max(d1, d2) > precision && depth < nearestMaximumDepth) {
            const auto [first, second] = piece.split(0.5);
            const double mid = (t0 + t1) / 2;
            search(first, t0, mid, depth + 1);
            search(second, mid, t1, depth + 1);
            return;
        }

        const double squared = dot(chord, chord);
        const double u = squared > 0 ? std::min(std::max(dot(difference(target, piece.start), chord) / squared, 0.0), 1.0) : 0.5;
        const double t = t0 + u * (t1 - t0);
        if (!includingEndpoints && !(t > 0 && t < 1)) return;

        const Point point = t == 0 ? whole.start : t == 1 ? whole.end : whole.split(t).first.end;
        const double d = distance(point, target);
        if (d <= best) {
            answer = CaptureBezierSegment::Nearest{t, point, d};
            best = d;
        }
    }
};

}  // namespace

std::pair<CaptureBezierSegment, CaptureBezierSegment> CaptureBezierSegment::split(double t) const
{
    const Point p01 = lineShapeLerp(start, firstControl, t);
    const Point p12 = lineShapeLerp(firstControl, secondControl, t);
    const Point p23 = lineShapeLerp(secondControl, end, t);
    const Point p012 = lineShapeLerp(p01, p12, t);
    const Point p123 = lineShapeLerp(p12, p23, t);
    const Point middle = lineShapeLerp(p012, p123, t);
    return {CaptureBezierSegment{start, p01, p012, middle, t * weight},
            CaptureBezierSegment{middle, p123, p23, end, (1 - t) * weight}};
}

CaptureBezierSegment CaptureBezierSegment::joined(const CaptureBezierSegment& next) const
{
    const double total = weight + next.weight;
    const double r = weight / total;
    const CaptureBezierSegment candidate{start, sum(start, scaled(difference(firstControl, start), 1 / r)),
                                         sum(next.end, scaled(difference(next.secondControl, next.end), 1 / (1 - r))), next.end,
                                         total};
    const auto [first, second] = candidate.split(r);
    const bool restores = withinJoinTolerance(first.start, start) && withinJoinTolerance(first.firstControl, firstControl)
                          && withinJoinTolerance(first.secondControl, secondControl) && withinJoinTolerance(first.end, end)
                          && withinJoinTolerance(second.start, next.start)
                          && withinJoinTolerance(second.firstControl, next.firstControl)
                          && withinJoinTolerance(second.secondControl, next.secondControl)
                          && withinJoinTolerance(second.end, next.end);
    if (restores) return candidate;
    return CaptureBezierSegment{start, firstControl, next.secondControl, next.end, total};
}

std::optional<CaptureBezierSegment::Nearest> CaptureBezierSegment::nearest(Point p, double within, bool includingEndpoints,
                                                                           NearestTrace* trace) const
{
    NearestPointSearch search{*this, p, std::max(within / 100, 0.01), within, includingEndpoints, trace, std::nullopt};
    search.search(*this, 0, 1, 0);
    return search.answer;
}

Point CaptureBezierSegment::tangentGuide(bool atStart, double totalWeight) const
{
    const Point base = atStart ? start : end;
    const std::array<Point, 3> candidates = atStart ? std::array<Point, 3>{firstControl, secondControl, end}
                                                    : std::array<Point, 3>{secondControl, firstControl, start};
    for (int i = 0; i < 3; ++i) {
        if (candidates[i] == base) continue;
        const double h = std::pow(totalWeight / weight, i + 1);
        return sum(base, scaled(difference(candidates[i], base), h));
    }
    return base;
}

bool CaptureLineShape::isClosed() const
{
    return std::visit([](const auto& shape) { return shape.closed; }, m_value);
}

Point CaptureLineShape::point(Point p, Point anchor, const Rect& bounds, bool snap)
{
    const Point inside = clamped(p, bounds);
    if (!snap || inside == anchor) return inside;
    const Point v = difference(inside, anchor);
    const double step = std::numbers::pi / 12;
    const double angle = std::round(std::atan2(v.y, v.x) / step) * step;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    double reach = length(v);
    if (std::abs(c) > 1e-9) reach = std::min(reach, ((c > 0 ? bounds.maxX() : bounds.minX()) - anchor.x) / c);
    if (std::abs(s) > 1e-9) reach = std::min(reach, ((s > 0 ? bounds.maxY() : bounds.minY()) - anchor.y) / s);
    reach = std::max(reach, 0.0);
    return clamped(sum(anchor, scaled({c, s}, reach)), bounds);
}

CaptureLineShape CaptureLineShape::curve(Point a, Point b, const Rect& bounds)
{
    const Point d = difference(b, a);
    const Point p1 = sum(a, {d.x / 3, d.y / 3});
    const Point p2 = sum(a, {2 * d.x / 3, 2 * d.y / 3});
    const Point n{-d.y / 4, d.x / 4};
    const Point minusN{-n.x, -n.y};
    Point offset = n;
    if (!(bounds.contains(sum(p1, n)) && bounds.contains(sum(p2, n))) && bounds.contains(sum(p1, minusN))
        && bounds.contains(sum(p2, minusN)))
        offset = minusN;
    const CaptureBezierSegment segment{a, clamped(sum(p1, offset), bounds), clamped(sum(p2, offset), bounds), b, 1};
    return CaptureLineShape::curve({segment}, false);
}

CaptureLineShape CaptureLineShape::translated(double dx, double dy) const
{
    const Point by{dx, dy};
    if (const Polyline* line = asPolyline()) {
        Polyline moved = *line;
        for (Point& node : moved.interior) node = sum(node, by);
        return CaptureLineShape(std::move(moved));
    }
    Curve moved = std::get<Curve>(m_value);
    for (CaptureBezierSegment& segment : moved.segments) {
        segment.start = sum(segment.start, by);
        segment.firstControl = sum(segment.firstControl, by);
        segment.secondControl = sum(segment.secondControl, by);
        segment.end = sum(segment.end, by);
    }
    return CaptureLineShape(std::move(moved));
}
