#pragma once

#include "Base/Geometry.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// One cubic Bézier segment of a curved line, with its share of the parameter length of the curve
// it was cut from (1 for a segment made whole). Equal when all five fields are equal.
struct CaptureBezierSegment {
    Point start;
    Point firstControl;
    Point secondControl;
    Point end;
    double weight = 1;

    bool operator==(const CaptureBezierSegment&) const = default;

    // De Casteljau subdivision at `t`: the halves carry the weights t·w and (1 − t)·w.
    std::pair<CaptureBezierSegment, CaptureBezierSegment> split(double t) const;

    // This segment merged with `next`, which follows it. Joining the two halves of one split gives
    // back the segment that was split (its points within 1e-5); two segments that do not fit one
    // cubic keep their outer controls. The weight is the sum of both.
    CaptureBezierSegment joined(const CaptureBezierSegment& next) const;

    struct Nearest {
        double fraction = 0;  // the curve parameter in [0, 1]
        Point point;
        double distance = 0;
        bool operator==(const Nearest&) const = default;
    };
    // What a search looked at: the deepest subdivision level it reached (0 for the whole segment).
    struct NearestTrace {
        int deepestLevel = 0;
    };
    // The point of the segment nearest `p` within the distance `within` (inclusive), or none. The
    // search subdivides the segment until its pieces are flat to max(within / 100, 0.01) points or
    // 12 levels deep, skips pieces whose control box lies beyond the best distance so far, and
    // projects onto each flat piece's chord. The end points count only when `includingEndpoints`.
    std::optional<Nearest> nearest(Point p, double within, bool includingEndpoints, NearestTrace* trace = nullptr) const;

    // A point along the tangent at the start (or the end) of the segment, for aiming an arrow
    // head: from the end point towards the first of the other points that differs from it, scaled
    // by (totalWeight / weight) to the power of that point's position (1, 2 or 3). The end point
    // itself when all four points coincide.
    Point tangentGuide(bool atStart, double totalWeight) const;
};

// The shape of a line or arrow mark beyond a straight segment: a polyline from the mark's start
// through interior nodes to its end, or a chain of Bézier segments; either open or closed.
// Operations return new values and leave their input unchanged.
class CaptureLineShape {
public:
    struct Polyline {
        std::vector<Point> interior;
        // A last piece returns from the mark's end to its start.
        bool closed = false;
        bool operator==(const Polyline&) const = default;
    };
    struct Curve {
        // Each segment's end is the next one's start.
        std::vector<CaptureBezierSegment> segments;
        // The last segment ends at the first one's start.
        bool closed = false;
        bool operator==(const Curve&) const = default;
    };
    using Value = std::variant<Polyline, Curve>;

    static CaptureLineShape polyline(std::vector<Point> interior, bool closed)
    {
        return CaptureLineShape(Polyline{std::move(interior), closed});
    }
    static CaptureLineShape curve(std::vector<CaptureBezierSegment> segments, bool closed)
    {
        return CaptureLineShape(Curve{std::move(segments), closed});
    }

    const Value& value() const { return m_value; }
    const Polyline* asPolyline() const { return std::get_if<Polyline>(&m_value); }
    const Curve* asCurve() const { return std::get_if<Curve>(&m_value); }
    bool isClosed() const;

    // Equal when the same case with equal arrays and equal closed flags.
    bool operator==(const CaptureLineShape&) const = default;

    // Places a dragged point: `p` clamped into `bounds`; with `snap`, the direction from `anchor`
    // rounded to a multiple of 15° at the same distance, stopped where the ray leaves the bounds.
    // Always inside the bounds.
    static Point point(Point p, Point anchor, const Rect& bounds, bool snap);

    // The default shape of a new curved line from `a` to `b`: one open segment whose controls lie
    // at the chord's thirds, pushed sideways by a quarter of the chord to a side whose controls lie
    // in `bounds`, and clamped into them.
    static CaptureLineShape curve(Point a, Point b, const Rect& bounds);

    // Every node, or every point of every segment, moved by (dx, dy); weights and flag kept.
    CaptureLineShape translated(double dx, double dy) const;

private:
    explicit CaptureLineShape(Value value) : m_value(std::move(value)) { }
    Value m_value;
};
