#include "Capture/CaptureMark.h"

#include "Capture/CaptureTextLayout.h"
#include "Capture/CaptureVector.h"
#include "Shared/Localization.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstddef>

QString CaptureMark::Kind::title() const
{
    switch (m_case) {
    case arrow: return L("箭头");
    case line: return L("直线");
    case rectangle: return L("矩形");
    case ellipse: return L("椭圆");
    case pen: return L("画笔");
    case highlighter: return L("荧光笔");
    case polygon: return L("锚点标注");
    case mosaic: return L("马赛克");
    case cover: return L("实心遮挡");
    case spotlight: return L("聚光灯");
    case text: return L("文字标注");
    case number: break;
    }
    return L("步骤序号");
}

std::optional<AnnotationStyle> CaptureMark::style() const
{
    if (kind.usesStroke()) return AnnotationStyle::stroke(stroke);
    switch (kind.value()) {
    case Kind::mosaic: return AnnotationStyle::mosaic(mosaicStyle);
    case Kind::cover: return AnnotationStyle::fill(fillColor);
    case Kind::spotlight: return AnnotationStyle::spotlight(spotlightStyle);
    case Kind::text:
        return AnnotationStyle::lettering(
            letteringStyle.value_or(AnnotationLettering{AnnotationColor::black, AnnotationLettering::Size::regular}), textFormat);
    case Kind::number:
        return AnnotationStyle::lettering(
            letteringStyle.value_or(AnnotationLettering{AnnotationColor::red, AnnotationLettering::Size::regular}), std::nullopt);
    default: break;
    }
    return std::nullopt;
}

// Geometry of marks: nodes, paths, arrow heads, bounds, hit tests and moves.

namespace {

QPointF markPoint(Point p) { return {p.x, p.y}; }

// Whether `p` lies within the outline of `path` stroked `2 × tolerance` wide with round caps and
// joins: the points no farther than the tolerance from the (flattened) path. Measured as a distance
// rather than by stroking, since the canvas tests every mark on every pointer move.
bool withinBand(const QPainterPath& path, Point p, double tolerance)
{
    if (!path.controlPointRect().adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(markPoint(p))) return false;
    const double limit = tolerance * tolerance;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            const QPointF b = i + 1 < polygon.size() ? polygon[i + 1] : a;
            const double vx = b.x() - a.x(), vy = b.y() - a.y();
            const double wx = p.x - a.x(), wy = p.y - a.y();
            const double length2 = vx * vx + vy * vy;
            const double t = length2 > 0 ? std::clamp((wx * vx + wy * vy) / length2, 0.0, 1.0) : 0.0;
            const double dx = wx - t * vx, dy = wy - t * vy;
            if (dx * dx + dy * dy <= limit) return true;
        }
    }
    return false;
}

Rect pathBounds(const QPainterPath& path) { return Rect::from(path.boundingRect()); }

}  // namespace

Rect CaptureMark::markRect() const
{
    return Rect(std::min(start.x, end.x), std::min(start.y, end.y), std::abs(end.x - start.x), std::abs(end.y - start.y));
}

AnnotationLineStyle::Head CaptureMark::headStyle() const
{
    return customLineStyle ? customLineStyle->head : AnnotationLineStyle::Head::filled;
}

std::vector<Point> CaptureMark::lineNodes() const
{
    std::vector<Point> nodes;
    if (lineShape) {
        if (const CaptureLineShape::Polyline* polyline = lineShape->asPolyline()) {
            nodes.push_back(start);
            nodes.insert(nodes.end(), polyline->interior.begin(), polyline->interior.end());
            nodes.push_back(end);
            return nodes;
        }
        if (const CaptureLineShape::Curve* curve = lineShape->asCurve()) {
            if (curve->closed) {
                for (const CaptureBezierSegment& segment : curve->segments) nodes.push_back(segment.start);
            } else {
                nodes.push_back(start);
                for (const CaptureBezierSegment& segment : curve->segments) nodes.push_back(segment.end);
            }
            // A shape without segments still has its two ends.
            if (nodes.size() >= 2) return nodes;
            nodes.clear();
        }
    }
    return {start, end};
}

QPainterPath CaptureMark::linePath(Point from, Point to) const
{
    QPainterPath path(markPoint(from));
    const CaptureLineShape::Curve* curve = lineShape ? lineShape->asCurve() : nullptr;
    const CaptureLineShape::Polyline* polyline = lineShape ? lineShape->asPolyline() : nullptr;
    if (curve && !curve->segments.empty()) {
        const std::size_t count = curve->segments.size();
        for (std::size_t i = 0; i < count; ++i) {
            const CaptureBezierSegment& segment = curve->segments[i];
            path.cubicTo(markPoint(segment.firstControl), markPoint(segment.secondControl),
                         markPoint(i + 1 == count ? to : segment.end));
        }
        if (curve->closed) path.closeSubpath();
    } else if (polyline) {
        const std::vector<Point>& interior = polyline->interior;
        std::size_t first = 0;
        std::size_t last = interior.size();
        if (!(from == start)) {
            const double r0 = CaptureVector::distance(from, start);
            while (first < last && CaptureVector::distance(interior[first], start) <= r0) ++first;
        }
        if (!(to == end)) {
            const double r1 = CaptureVector::distance(to, end);
            while (last > first && CaptureVector::distance(interior[last - 1], end) <= r1) --last;
        }
        for (std::size_t i = first; i < last; ++i) path.lineTo(markPoint(interior[i]));
        path.lineTo(markPoint(to));
        if (polyline->closed) path.closeSubpath();
    } else {
        path.lineTo(markPoint(to));
    }
    return path;
}

QPainterPath CaptureMark::freehandPath() const
{
    const std::vector<Point> points = freehandPoints.size() >= 2 ? freehandPoints : std::vector<Point>{start, end};
    QPainterPath path(markPoint(points.front()));
    if (points.size() == 2) {
        path.lineTo(markPoint(points[1]));
        return path;
    }
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const Point mid = CaptureVector::scaled(CaptureVector::sum(points[i], points[i + 1]), 0.5);
        path.quadTo(markPoint(points[i]), markPoint(mid));
    }
    path.lineTo(markPoint(points.back()));
    return path;
}

Point CaptureMark::tangentGuide(const std::vector<Point>& nodes, int index, int step)
{
    const int count = int(nodes.size());
    const Point c = nodes[std::size_t(index)];
    Point e = nodes[std::size_t(index + step)];
    const Point f = CaptureVector::difference(e, c);
    const double limit = 0.00001 * CaptureVector::length(f);
    for (int i = index + 2 * step; i >= 0 && i < count; i += step) {
        const Point g = nodes[std::size_t(i)];
        if (CaptureVector::dot(CaptureVector::difference(g, e), f) > 0
            && std::abs(CaptureVector::cross(CaptureVector::difference(g, c), f)) <= limit) {
            e = g;
        } else {
            break;
        }
    }
    return e;
}

std::optional<CaptureMark::ArrowGeometry> CaptureMark::arrowHead(Point tip, Point opposite) const
{
    const Point d = CaptureVector::difference(tip, opposite);
    const double g = CaptureVector::length(d);
    if (!(g > 0)) return std::nullopt;
    const Point u = CaptureVector::scaled(d, 1 / g);
    const double m = std::min(0.45 * g, stroke.width.longestArrowHead());
    const Point base = CaptureVector::difference(tip, CaptureVector::scaled(u, m));
    const double w = 0.45 * m;
    QPainterPath path(markPoint(CaptureVector::sum(base, CaptureVector::scaled(Point{-u.y, u.x}, w))));
    path.lineTo(markPoint(tip));
    path.lineTo(markPoint(CaptureVector::sum(base, CaptureVector::scaled(Point{u.y, -u.x}, w))));
    if (headStyle() != AnnotationLineStyle::Head::open) path.closeSubpath();
    return ArrowGeometry{base, path, m};
}

CaptureMark::ArrowHeads CaptureMark::arrowHeads() const
{
    if (lineShape && lineShape->isClosed()) return {};
    const AnnotationLineStyle::Ends ends = customLineStyle ? customLineStyle->ends
                                                           : (kind == Kind::arrow ? AnnotationLineStyle::Ends::end
                                                                                  : AnnotationLineStyle::Ends::none);
    const bool atStart = ends == AnnotationLineStyle::Ends::start || ends == AnnotationLineStyle::Ends::both;
    const bool atEnd = ends == AnnotationLineStyle::Ends::end || ends == AnnotationLineStyle::Ends::both;
    if (!atStart && !atEnd) return {};

    Point startGuide;
    Point endGuide;
    const CaptureLineShape::Curve* curve = lineShape ? lineShape->asCurve() : nullptr;
    if (curve && !curve->segments.empty()) {
        double total = 0;
        for (const CaptureBezierSegment& segment : curve->segments) total += segment.weight;
        startGuide = curve->segments.front().tangentGuide(true, total);
        endGuide = curve->segments.back().tangentGuide(false, total);
    } else {
        const std::vector<Point> nodes = lineNodes();
        startGuide = tangentGuide(nodes, 0, 1);
        endGuide = tangentGuide(nodes, int(nodes.size()) - 1, -1);
    }
    ArrowHeads heads;
    if (atStart) heads.start = arrowHead(start, startGuide);
    if (atEnd) heads.end = arrowHead(end, endGuide);
    return heads;
}

Rect CaptureMark::bounds() const
{
    switch (kind.value()) {
    case Kind::arrow:
    case Kind::line: return pathBounds(linePath(start, end));
    case Kind::rectangle:
    case Kind::ellipse:
    case Kind::mosaic:
    case Kind::spotlight: return markRect();
    case Kind::pen:
    case Kind::highlighter: return pathBounds(freehandPath());
    case Kind::polygon: return polygon ? pathBounds(polygon->path()) : Rect::null();
    case Kind::cover: return polygon ? pathBounds(polygon->path()) : markRect();
    case Kind::text: return CaptureTextLayout::textBounds(*this);
    case Kind::number: break;
    }
    return CaptureTextLayout::badgeBounds(*this);
}

Rect CaptureMark::selectionBounds() const
{
    const Rect b = bounds();
    if (b.isNull()) return b;
    if (!kind.usesStroke()) return b.insetBy(-3, -3);
    const double outset = stroke.width.selectionOutset(kind == Kind::highlighter);
    Rect grown = b.insetBy(-outset, -outset);
    if (kind == Kind::arrow || kind == Kind::line) {
        const ArrowHeads heads = arrowHeads();
        for (const std::optional<ArrowGeometry>& head : {heads.start, heads.end})
            if (head) grown = grown.united(pathBounds(head->path).insetBy(-outset, -outset));
    }
    return grown;
}

bool CaptureMark::hit(Point p) const
{
    const bool stroked = kind.usesStroke();
    const double t = stroked ? stroke.width.hitTolerance(kind == Kind::highlighter) : 5;
    if (kind == Kind::arrow || kind == Kind::line) {
        const ArrowHeads heads = arrowHeads();
        for (const std::optional<ArrowGeometry>& head : {heads.start, heads.end}) {
            if (!head) continue;
            if (headStyle() != AnnotationLineStyle::Head::open) {
                QPainterPath inside = head->path;
                inside.setFillRule(Qt::WindingFill);
                if (inside.contains(markPoint(p))) return true;
            }
            if (withinBand(head->path, p, t)) return true;
        }
        return withinBand(linePath(start, end), p, t);
    }
    if (kind == Kind::pen || kind == Kind::highlighter) {
        // The box of the sampled points holds the path: a point beyond it is rejected before the
        // path is built.
        const std::vector<Point> points = freehandPoints.size() >= 2 ? freehandPoints : std::vector<Point>{start, end};
        double x0 = points.front().x, x1 = x0, y0 = points.front().y, y1 = y0;
        for (const Point& q : points) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        if (p.x < x0 - t || p.x > x1 + t || p.y < y0 - t || p.y > y1 + t) return false;
    }
    const Rect b = bounds();
    if (b.isNull() || !b.insetBy(-t, -t).contains(p)) return false;
    switch (kind.value()) {
    case Kind::rectangle: {
        const Rect inner = b.insetBy(t, t);
        return inner.isNull() || !inner.contains(p);
    }
    case Kind::ellipse: {
        QPainterPath outline;
        outline.addEllipse(b.toQRectF());
        return withinBand(outline, p, t);
    }
    case Kind::pen:
    case Kind::highlighter: return withinBand(freehandPath(), p, t);
    case Kind::polygon:
    case Kind::cover:
        if (!polygon) return kind == Kind::cover;
        return polygon->path().contains(markPoint(p)) || withinBand(polygon->path(), p, t);
    default: break;
    }
    return true;
}

CaptureMark CaptureMark::translated(double dx, double dy) const
{
    if (polygon) return replacingPolygon(polygon->offsetBy(dx, dy));
    CaptureMark moved = *this;
    moved.start = {start.x + dx, start.y + dy};
    moved.end = {end.x + dx, end.y + dy};
    for (Point& p : moved.freehandPoints) p = {p.x + dx, p.y + dy};
    if (lineShape) moved.lineShape = lineShape->translated(dx, dy);
    return moved;
}

CaptureMark CaptureMark::replacingPolygon(const CapturePolygon& with) const
{
    CaptureMark replaced = *this;
    replaced.polygon = with;
    const QRectF box = with.path().boundingRect();
    replaced.start = {box.left(), box.top()};
    replaced.end = {box.right(), box.bottom()};
    return replaced;
}
