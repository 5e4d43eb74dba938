// Polygons placed click by click (the polygon selection and polygon marks); the line tool places
// polylines.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureLineTool.h"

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
    // The polygon tool makes a mark of the outline; without it the outline selects a region.
    const CaptureTool* chosen = activeTool();
    const std::optional<CaptureMark> mark = chosen ? chosen->closingOutline(*made) : std::nullopt;
    if (mark) {
        endAnchors();
        annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(*mark); });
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

bool CaptureCanvas::canClosePolyline(Point p) const { return m_in->polylineTool->canClosePolyline(p); }

void CaptureCanvas::finishPolyline(bool closed) { m_in->polylineTool->finishPolyline(closed); }
