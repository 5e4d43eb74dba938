// Polygons placed click by click (the polygon selection and polygon marks) and polylines.
#include "Capture/CaptureCanvas.h"

#include "Platform/HostServices.h"
#include "Platform/SystemSound.h"
#include "Shared/Localization.h"

#include <cmath>

namespace {

double anchorDistance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool onCanvas(Point p, const Rect& b) { return p.x >= b.minX() && p.x <= b.maxX() && p.y >= b.minY() && p.y <= b.maxY(); }

}  // namespace

void CaptureCanvas::beginAnchors()
{
    if (isDocument || mode == CaptureMode::text || !annotations.marks.empty() || drag) return;
    stopRedaction();
    selectedMark.reset();
    selectedAnchor.reset();
    tool.reset();
    anchorPoints = std::vector<Point>{};
    anchorPointer.reset();
    setHint(L("点击添加锚点 · Shift 吸附 15° · 点首点或按 Enter 闭合 · Delete 撤回 · Esc 退出"));
    refresh();
    setFocus(Qt::OtherFocusReason);
}

std::optional<Point> CaptureCanvas::newAnchor(Point p) const
{
    if (!anchorPoints || !onCanvas(p, bounds())) return std::nullopt;
    Rect region = bounds();
    const bool markPlacement = tool == CaptureMark::Kind::polygon;
    if (markPlacement) {
        if (!m_selection) return std::nullopt;
        const bool inside = polygon ? polygon->path().contains(p.toQPointF()) : m_selection->contains(p);
        if (!inside) return std::nullopt;
        region = *m_selection;
    }
    Point q = p;
    if (!anchorPoints->empty()) {
        q = CaptureLineShape::point(p, anchorPoints->back(), region, snapAngles);
        for (const Point& a : *anchorPoints)
            if (a == q) return std::nullopt;
    }
    if (markPlacement && polygon && !polygon->path().contains(q.toQPointF())) return std::nullopt;
    return q;
}

bool CaptureCanvas::canCloseAnchors(Point p) const
{
    return anchorPoints && anchorPoints->size() >= 3 && anchorDistance(p, anchorPoints->front()) <= 9 * handleUnit();
}

void CaptureCanvas::closeAnchors()
{
    const auto made = anchorPoints ? CapturePolygon::make(*anchorPoints) : std::nullopt;
    if (!made) {
        HostServices::current().service<SystemSound>()->beep();
        return;
    }
    if (tool == CaptureMark::Kind::polygon) {
        endAnchors();
        const QRectF box = made->path().boundingRect();
        CaptureMark m;
        m.kind = CaptureMark::Kind::polygon;
        m.polygon = *made;
        m.start = {box.left(), box.top()};
        m.end = {box.right(), box.bottom()};
        m.stroke = drawingStroke;
        annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(m); });
        selectedMark = int(annotations.marks.size()) - 1;
    } else {
        endAnchors();
        annotations = CaptureAnnotations{};
        setSelectionPolygon(*made);
    }
    refresh();
}

void CaptureCanvas::removeLastAnchor()
{
    if (anchorPoints && !anchorPoints->empty()) {
        anchorPoints->pop_back();
        anchorPointer = pointer;
    }
    refresh();
}

std::optional<Point> CaptureCanvas::polylinePoint(Point p) const
{
    if (!m_selection) return std::nullopt;
    const bool inside = polygon ? polygon->path().contains(p.toQPointF()) : m_selection->contains(p);
    if (!inside) return std::nullopt;
    if (polylineNodes.empty()) return p;
    const Point q = CaptureLineShape::point(p, polylineNodes.back(), *m_selection, snapAngles);
    if (q == polylineNodes.back()) return std::nullopt;
    if (polygon && !polygon->path().contains(q.toQPointF())) return std::nullopt;
    return q;
}

bool CaptureCanvas::canClosePolyline(Point p) const
{
    return polylineNodes.size() >= 3 && !(polylineNodes.front() == polylineNodes.back())
           && anchorDistance(p, polylineNodes.front()) <= 9 * handleUnit();
}

void CaptureCanvas::addPolylineNode(Point p, int clicks)
{
    if (canClosePolyline(p)) {
        finishPolyline(true);
        return;
    }
    if (const auto q = polylinePoint(p)) polylineNodes.push_back(*q);
    if (clicks < 2)
        refresh();
    else
        finishPolyline(false);
}

std::optional<CaptureMark> CaptureCanvas::polylineMark(const std::vector<Point>& nodes, bool closed) const
{
    if (nodes.size() < 2) return std::nullopt;
    CaptureMark m;
    m.kind = CaptureMark::Kind::line;
    m.start = nodes.front();
    m.end = nodes.back();
    m.stroke = drawingStroke;
    m.customLineStyle = lineStyle;
    m.lineShape = CaptureLineShape::polyline(std::vector<Point>(nodes.begin() + 1, nodes.end() - 1), closed);
    return m;
}

void CaptureCanvas::finishPolyline(bool closed)
{
    if (polylineNodes.empty()) return;
    if (const auto m = polylineMark(polylineNodes, closed)) {
        annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(*m); });
        selectedMark = int(annotations.marks.size()) - 1;
    }
    polylineNodes.clear();
    refresh();
}
