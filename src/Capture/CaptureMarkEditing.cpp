#include "Capture/CaptureMark.h"

#include "Capture/CaptureLineShape.h"
#include "Capture/CapturePolygon.h"
#include "Capture/CaptureVector.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

// Node editing of marks: handles, the outline segment under the pointer, inserting and removing
// nodes, dragging a handle, and rebuilding a mark from an edited node or segment list.

namespace {

using Kind = CaptureMark::Kind;

bool isLineKind(Kind kind) { return kind == Kind::arrow || kind == Kind::line; }

const CaptureLineShape::Curve* curveOf(const CaptureMark& mark) { return mark.lineShape ? mark.lineShape->asCurve() : nullptr; }

bool containsPoint(const std::vector<Point>& points, Point p)
{
    return std::find(points.begin(), points.end(), p) != points.end();
}

// A mark of `kind` with every field fresh but the stroke, which it keeps from `from`.
CaptureMark freshMarkKeepingStroke(const CaptureMark& from, Kind kind)
{
    CaptureMark fresh;
    fresh.kind = kind;
    fresh.stroke = from.stroke;
    return fresh;
}

}  // namespace

std::vector<Point> CaptureMark::lineHandles() const
{
    std::vector<Point> handles = lineNodes();
    if (const CaptureLineShape::Curve* curve = curveOf(*this); curve && !curve->segments.empty()) {
        for (const CaptureBezierSegment& segment : curve->segments) {
            handles.push_back(segment.firstControl);
            handles.push_back(segment.secondControl);
        }
    }
    return handles;
}

std::optional<CaptureMark::SegmentNodes> CaptureMark::segmentNodes() const
{
    if (polygon && !isLineKind(kind)) return SegmentNodes{polygon->vertices(), true};
    if (isLineKind(kind)) {
        const bool closed = lineShape && lineShape->asPolyline() && lineShape->asPolyline()->closed;
        return SegmentNodes{lineNodes(), closed};
    }
    if (kind == Kind::rectangle || kind == Kind::cover) {
        const Rect b = bounds();
        if (b.isEmpty()) return std::nullopt;
        return SegmentNodes{{{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()}, {b.minX(), b.maxY()}}, true};
    }
    return std::nullopt;
}

std::optional<CaptureMark::EditableCurves> CaptureMark::editableCurves() const
{
    if (kind == Kind::ellipse) {
        const Rect b = bounds();
        if (b.isEmpty()) return std::nullopt;
        QPainterPath path;
        path.addEllipse(b.toQRectF());
        EditableCurves arcs{{}, true};
        Point current;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            if (element.type == QPainterPath::MoveToElement) {
                current = {element.x, element.y};
            } else if (element.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                const QPainterPath::Element second = path.elementAt(i + 1);
                const QPainterPath::Element last = path.elementAt(i + 2);
                const Point end{last.x, last.y};
                arcs.segments.push_back({current, {element.x, element.y}, {second.x, second.y}, end, 1});
                current = end;
                i += 2;
            }
        }
        if (arcs.segments.size() < 3 || !(arcs.segments.front().start == arcs.segments.back().end)) return std::nullopt;
        return arcs;
    }
    if (isLineKind(kind)) {
        const CaptureLineShape::Curve* curve = curveOf(*this);
        if (curve && !curve->segments.empty()) return EditableCurves{curve->segments, curve->closed};
    }
    return std::nullopt;
}

std::optional<CaptureMark::SegmentHit> CaptureMark::nearestEditableSegment(Point to, double within) const
{
    std::optional<SegmentHit> answer;
    if (const std::optional<EditableCurves> curves = editableCurves()) {
        const bool endpoints = kind == Kind::ellipse;
        double best = within;
        for (std::size_t i = 0; i < curves->segments.size(); ++i) {
            // The search's precision follows the distance it is given: 1% of the best so far.
            const std::optional<CaptureBezierSegment::Nearest> hit = curves->segments[i].nearest(to, best, endpoints);
            if (!hit) continue;
            answer = SegmentHit{int(i), hit->point, hit->distance, hit->fraction};
            best = hit->distance;
        }
        return answer;
    }
    const std::optional<SegmentNodes> outline = segmentNodes();
    if (!outline || outline->nodes.size() < 2) return std::nullopt;
    const std::vector<Point>& nodes = outline->nodes;
    const std::size_t n = nodes.size();
    const std::size_t segments = outline->closed ? n : n - 1;
    double best = within;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = nodes[i];
        const Point b = nodes[(i + 1) % n];
        const Point ab = CaptureVector::difference(b, a);
        const double length2 = CaptureVector::dot(ab, ab);
        if (!(length2 > 0)) continue;
        const double t = CaptureVector::dot(CaptureVector::difference(to, a), ab) / length2;
        if (!(t > 0 && t < 1)) continue;
        const Point foot = CaptureVector::sum(a, CaptureVector::scaled(ab, t));
        const double distance = CaptureVector::distance(foot, to);
        if (distance <= best) {
            answer = SegmentHit{int(i), foot, distance, t};
            best = distance;
        }
    }
    return answer;
}

std::optional<CaptureMark> CaptureMark::insertingNode(const SegmentHit& on) const
{
    if (const std::optional<EditableCurves> curves = editableCurves()) {
        std::vector<CaptureBezierSegment> segments = curves->segments;
        if (on.index < 0 || std::size_t(on.index) >= segments.size()) return std::nullopt;
        if (on.fraction > 0 && on.fraction < 1) {
            for (const CaptureBezierSegment& segment : segments)
                if (segment.start == on.point || segment.end == on.point) return std::nullopt;
            const auto [first, second] = segments[std::size_t(on.index)].split(on.fraction);
            segments[std::size_t(on.index)] = first;
            segments.insert(segments.begin() + on.index + 1, second);
            return replacingCurve(segments);
        }
        if (kind == Kind::ellipse) return replacingCurve(segments);
        return std::nullopt;
    }
    const std::optional<SegmentNodes> outline = segmentNodes();
    if (!outline) return std::nullopt;
    std::vector<Point> nodes = outline->nodes;
    const std::size_t segmentCount = outline->closed ? nodes.size() : (nodes.empty() ? 0 : nodes.size() - 1);
    if (on.index < 0 || std::size_t(on.index) >= segmentCount) return std::nullopt;
    if (containsPoint(nodes, on.point)) return std::nullopt;
    nodes.insert(nodes.begin() + on.index + 1, on.point);
    return replacingNodes(nodes);
}

std::optional<CaptureMark> CaptureMark::removingNode(int at) const
{
    std::vector<Point> nodes;
    if (isLineKind(kind))
        nodes = lineNodes();
    else if (polygon)
        nodes = polygon->vertices();
    if (at < 0 || std::size_t(at) >= nodes.size()) return std::nullopt;
    const std::size_t k = std::size_t(at);

    const CaptureLineShape::Curve* curve = isLineKind(kind) ? curveOf(*this) : nullptr;
    if (!curve) {
        nodes.erase(nodes.begin() + at);
        return replacingNodes(nodes);
    }
    std::vector<CaptureBezierSegment> segments = curve->segments;
    const std::size_t count = segments.size();
    if (count < 2) return std::nullopt;
    if (curve->closed) {
        if (count < 4) return std::nullopt;
        const std::size_t previous = (k + count - 1) % count;
        segments[previous] = segments[previous].joined(segments[k]);
        segments.erase(segments.begin() + at);
    } else if (k == 0) {
        segments.erase(segments.begin());
    } else if (k == count) {
        segments.pop_back();
    } else {
        segments[k - 1] = segments[k - 1].joined(segments[k]);
        segments.erase(segments.begin() + at);
    }
    return replacingCurve(segments);
}

CaptureMark CaptureMark::reshapedLine(int handle, Point to, const Rect& bounds, bool snap) const
{
    if (const CaptureLineShape::Curve* curve = curveOf(*this)) return reshapedCurve(*curve, handle, to, bounds, snap);
    std::vector<Point> handles = lineHandles();
    if (handle < 0 || std::size_t(handle) >= handles.size() || handles.size() < 2) return *this;
    const std::size_t h = std::size_t(handle);
    const Point anchor = handles[h == 0 ? 1 : h - 1];
    const Point q = CaptureLineShape::point(to, anchor, bounds, snap);
    if (q == handles[h] || q == anchor) return *this;
    handles[h] = q;
    if (!lineShape) {
        CaptureMark reshaped = *this;
        reshaped.start = handles.front();
        reshaped.end = handles.back();
        return reshaped;
    }
    return replacingNodes(handles).value_or(*this);
}

CaptureMark CaptureMark::reshapedCurve(const CaptureLineShape::Curve& curve, int handle, Point to, const Rect& bounds,
                                       bool snap) const
{
    std::vector<CaptureBezierSegment> segments = curve.segments;
    const std::vector<Point> nodes = lineNodes();
    const std::size_t nodeCount = nodes.size();
    const std::size_t segmentCount = segments.size();
    if (segmentCount == 0 || nodeCount < 2 || handle < 0 || std::size_t(handle) >= nodeCount + 2 * segmentCount) return *this;
    const std::size_t h = std::size_t(handle);

    if (h < nodeCount) {
        std::optional<std::size_t> ending;
        if (h > 0)
            ending = h - 1;
        else if (curve.closed)
            ending = segmentCount - 1;
        const std::optional<std::size_t> starting = h < segmentCount ? std::optional<std::size_t>(h) : std::nullopt;
        const Point anchor = nodes[h == 0 ? 1 : h - 1];
        const Point q = CaptureLineShape::point(to, anchor, bounds, snap);
        if (q == nodes[h]) return *this;
        if (ending && q == segments[*ending].start) return *this;
        if (starting && q == segments[*starting].end) return *this;
        const Point delta = CaptureVector::difference(q, nodes[h]);
        if (ending) {
            CaptureBezierSegment& segment = segments[*ending];
            segment.secondControl = CaptureVector::clamped(CaptureVector::sum(segment.secondControl, delta), bounds);
            segment.end = q;
        }
        if (starting) {
            CaptureBezierSegment& segment = segments[*starting];
            segment.firstControl = CaptureVector::clamped(CaptureVector::sum(segment.firstControl, delta), bounds);
            segment.start = q;
        }
    } else {
        CaptureBezierSegment& segment = segments[(h - nodeCount) / 2];
        if ((h - nodeCount) % 2 == 0)
            segment.firstControl = CaptureLineShape::point(to, segment.start, bounds, snap);
        else
            segment.secondControl = CaptureLineShape::point(to, segment.end, bounds, snap);
    }
    return replacingCurve(segments);
}

std::optional<CaptureMark> CaptureMark::replacingNodes(const std::vector<Point>& nodes) const
{
    if (isLineKind(kind)) {
        const bool closed = lineShape && lineShape->isClosed();
        if (nodes.size() < 2 || (closed && nodes.size() < 3)) return std::nullopt;
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
            if (nodes[i] == nodes[i + 1]) return std::nullopt;
        if (closed && nodes.front() == nodes.back()) return std::nullopt;
        CaptureMark rebuilt = *this;
        rebuilt.start = nodes.front();
        rebuilt.end = nodes.back();
        rebuilt.lineShape = CaptureLineShape::polyline(std::vector<Point>(nodes.begin() + 1, nodes.end() - 1), closed);
        return rebuilt;
    }
    if (kind == Kind::rectangle) {
        const std::optional<CapturePolygon> outline = CapturePolygon::make(nodes);
        if (!outline) return std::nullopt;
        return freshMarkKeepingStroke(*this, Kind::polygon).replacingPolygon(*outline);
    }
    if (kind == Kind::cover || polygon) {
        const std::optional<CapturePolygon> outline = CapturePolygon::make(nodes);
        if (!outline) return std::nullopt;
        return replacingPolygon(*outline);
    }
    return std::nullopt;
}

CaptureMark CaptureMark::replacingCurve(const std::vector<CaptureBezierSegment>& segments) const
{
    if (segments.empty()) return *this;
    if (kind == Kind::ellipse) {
        CaptureMark line = freshMarkKeepingStroke(*this, Kind::line);
        line.start = segments.front().start;
        line.end = segments.back().end;
        line.lineShape = CaptureLineShape::curve(segments, true);
        return line;
    }
    CaptureMark rebuilt = *this;
    rebuilt.start = segments.front().start;
    rebuilt.end = segments.back().end;
    rebuilt.lineShape = CaptureLineShape::curve(segments, lineShape && lineShape->isClosed());
    return rebuilt;
}
