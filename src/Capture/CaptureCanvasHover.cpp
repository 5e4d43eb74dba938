// The hover chain under the pointer, the cursor of every point, the canvas's hit tests and snap
// guides, and the translation of Qt's pointer events into the canvas's own.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureTool.h"

#include "Capture/CaptureHitChain.h"
#include "Capture/CaptureSelectionGeometry.h"
#include "Shared/Localization.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

bool hoverRectsDiffer(const std::optional<Rect>& a, const std::optional<Rect>& b)
{
    if (a.has_value() != b.has_value()) return true;
    return a && !(*a == *b);
}

double hoverDistance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// --- Hover chain --------------------------------------------------------------------------------

void CaptureCanvas::updateHoverChain(Point p, bool preserveLevel, bool triggerProbe)
{
    const auto before = hovered();
    std::optional<Rect> kept;
    if (preserveLevel && hoverLevel > 0 && hoverLevel < int(hoverChain.size())) kept = hoverChain[std::size_t(hoverLevel)];
    const auto result = CaptureHitChain::hitChain(
        windowRects,
        [this](int index) -> std::vector<Rect> {
            if (index < 0 || index >= int(windowTargets.size())) return {};
            const auto found = discoveredControls.find(windowTargets[std::size_t(index)].windowID);
            return found == discoveredControls.end() ? std::vector<Rect>{} : found->second;
        },
        p, bounds(), windowsOnly);
    int level = 0;
    if (kept) {
        for (std::size_t i = 0; i < result.chain.size(); ++i)
            if (CaptureHitChain::rectsNearlyEqual(result.chain[i], *kept)) {
                level = int(i);
                break;
            }
    }
    hoverChain = result.chain;
    hoverLevel = level;
    if (hoverRectsDiffer(before, hovered())) ++hoverChanges;
    if (triggerProbe && !windowsOnly && !m_selection && !drag && !anchorPoints && result.windowIndex && *result.windowIndex >= 0
        && *result.windowIndex < int(windowTargets.size()) && onProbeElement)
        onProbeElement(windowTargets[std::size_t(*result.windowIndex)], p);
}

void CaptureCanvas::hover(Point p)
{
    if (pointer && *pointer == p) return;
    pointer = p;
    const Rect b = bounds();
    if (p.x >= b.minX() && p.x <= b.maxX() && p.y >= b.minY() && p.y <= b.maxY()) {
        const Qt::CursorShape shape = cursor(p);
        if (shape != m_in->cursorShape) {
            m_in->cursorShape = shape;
            setCursor(shape);
        }
    }
    if (anchorPoints) {
        updateLoupe();
        anchorPointer = p;
        refreshOverlay();
        return;
    }
    if (!polylineNodes.empty()) {
        updateLoupe();
        refreshOverlay();
        return;
    }
    if (!m_selection && !drag) {
        const auto before = hovered();
        updateHoverChain(p, true, true);
        if (hoverRectsDiffer(before, hovered())) {
            refresh();
            return;
        }
    }
    updateLoupe();
}

void CaptureCanvas::addDiscoveredControls(const std::vector<Rect>& rects, std::uint32_t windowID)
{
    if (rects.empty()) return;
    auto list = discoveredControls[windowID];
    bool appended = false;
    for (const Rect& r : rects) {
        if (std::any_of(list.begin(), list.end(), [&](const Rect& k) { return CaptureHitChain::rectsNearlyEqual(k, r); }))
            continue;
        list.push_back(r);
        appended = true;
    }
    if (!appended) {
        if (discoveredControls[windowID].empty()) discoveredControls.erase(windowID);
        return;
    }
    discoveredControls[windowID] = list;
    cachedSnapGuides.reset();
    if (!windowsOnly && !m_selection && !drag && !anchorPoints && pointer) {
        const auto before = hovered();
        updateHoverChain(*pointer, true, false);
        if (hoverRectsDiffer(before, hovered())) refresh();
    }
}

void CaptureCanvas::stepHoverLevel(int step)
{
    if (isDocument || m_selection || drag || anchorPoints || !polylineNodes.empty() || step == 0) return;
    if (hoverChain.empty()) {
        if (pointer) updateHoverChain(*pointer, false, true);
        if (hoverChain.empty()) return;
    }
    const int level = std::clamp(hoverLevel + step, 0, int(hoverChain.size()) - 1);
    if (level == hoverLevel) return;
    hoverLevel = level;
    refresh();
}

void CaptureCanvas::setWindowsOnly(bool on, bool announce)
{
    const bool changed = on != windowsOnly;
    windowsOnly = on;
    if (changed && !m_selection && !drag && !anchorPoints && pointer) {
        updateHoverChain(*pointer, false, true);
        refresh();
    }
    if (announce) showNotice(on ? L("只检测窗口 · Tab 切换") : L("检测界面元素 · Tab 切换"));
}

// --- Cursors ------------------------------------------------------------------------------------

Qt::CursorShape CaptureCanvas::cursor(Point p) const
{
    const QPoint w = toWidget(p).toPoint();
    // 1–2. Chrome.
    if (loadedSizePopover && loadedSizePopover->isVisible() && loadedSizePopover->geometry().contains(w)) return Qt::ArrowCursor;
    if (!isDocument) {
        if (loadedToolbar && loadedToolbar->isVisible() && loadedToolbar->geometry().contains(w) && loadedToolbar->hitTest(w))
            return Qt::ArrowCursor;
        if (mode == CaptureMode::image && m_selection && dimensions && dimensions->isVisible()
            && dimensions->geometry().contains(w))
            return Qt::PointingHandCursor;
    }
    // 3–4. Placement.
    if (anchorPoints) return canCloseAnchors(p) ? Qt::PointingHandCursor : Qt::CrossCursor;
    if (!polylineNodes.empty()) return canClosePolyline(p) ? Qt::PointingHandCursor : Qt::CrossCursor;
    // 5. A gesture.
    if (drag) {
        if (drag->is<Drag::Move>() || drag->is<Drag::MoveSelectionVertex>() || drag->is<Drag::MoveMark>())
            return Qt::ClosedHandCursor;
        if (const auto* resize = drag->as<Drag::Resize>()) return resizeCursor(resize->handle);
        if (drag->is<Drag::ResizeTextBox>()) return Qt::SizeHorCursor;
        return Qt::CrossCursor;
    }
    // 6–7.
    if (!m_selection) return Qt::CrossCursor;
    if (redaction) {
        const auto candidates = redactionCandidates();
        return std::any_of(candidates.begin(), candidates.end(), [&](const Rect& r) { return r.contains(p); })
                   ? Qt::PointingHandCursor
                   : Qt::ArrowCursor;
    }
    // 8. Text box sides.
    if (const auto box = editableTextBox(); box && textEdge(p, box->bounds())) return Qt::SizeHorCursor;
    // 9–10. Handles and vertices.
    const auto line = editableLine();
    if (line) {
        if (vertex(p, line->lineHandles())) return Qt::OpenHandCursor;
    } else if (const auto mark = selectedAnnotation(); mark && mark->polygon) {
        if (vertex(p, mark->polygon->vertices())) return Qt::OpenHandCursor;
    }
    const auto selectionPolygon = editableSelectionPolygon();
    if (selectionPolygon && vertex(p, selectionPolygon->vertices())) return Qt::OpenHandCursor;
    // 11. Selection handles.
    if (!isDocument && !polygon && !tool && mode == CaptureMode::image) {
        if (const auto h = CaptureSelectionGeometry::handle(p, *m_selection, 6)) return resizeCursor(*h);
    }
    // 12–13. Edges.
    if (selectionPolygon && selectionPolygon->nearestEdge(p, 6)) return Qt::OpenHandCursor;
    if (const auto m = selectedAnnotation() ? selectedAnnotation() : line; m && annotationEdge(p, *m)) return Qt::OpenHandCursor;
    // 14–15. Outside or inside.
    const bool inside = polygon ? polygon->path().contains(p.toQPointF()) : m_selection->contains(p);
    if (!inside) return Qt::CrossCursor;
    if (textInput && textInput->isVisible() && textInput->geometry().contains(w)) return Qt::IBeamCursor;
    if (const CaptureTool* t = activeTool()) return t->cursor();
    if (!isDocument) return Qt::OpenHandCursor;
    return std::any_of(annotations.marks.begin(), annotations.marks.end(), [&](const CaptureMark& m) { return m.hit(p); })
               ? Qt::OpenHandCursor
               : Qt::ArrowCursor;
}

// --- Hit tests ----------------------------------------------------------------------------------

std::optional<int> CaptureCanvas::vertex(Point p, const std::optional<std::vector<Point>>& points) const
{
    if (!points) return std::nullopt;
    const double reach = 7 * handleUnit();
    std::optional<int> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < points->size(); ++i) {
        const double d = hoverDistance((*points)[i], p);
        if (d > reach) continue;
        if (!best || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

std::optional<int> CaptureCanvas::annotationVertex(Point p) const
{
    if (const auto line = editableLine()) return vertex(p, line->lineHandles());
    if (const auto mark = selectedAnnotation(); mark && mark->polygon) return vertex(p, mark->polygon->vertices());
    return std::nullopt;
}

bool CaptureCanvas::canEditNodes(const CaptureMark& mark) const
{
    const CaptureTool* t = activeTool();
    if (!t) return true;
    return mark.kind == t->kind() && t->editsNodes(mark);
}

std::optional<CaptureMark::SegmentHit> CaptureCanvas::annotationEdge(Point p, const CaptureMark& mark) const
{
    if (tool && !canEditNodes(mark)) return std::nullopt;
    if (!m_selection) return std::nullopt;
    const double u = handleUnit();
    const double reach = std::max(6 * u, 2 * u + mark.stroke.width.halfWidth());
    const auto hit = mark.nearestEditableSegment(p, reach);
    if (!hit) return std::nullopt;
    const Rect& s = *m_selection;
    if (hit->point.x < s.minX() || hit->point.x > s.maxX() || hit->point.y < s.minY() || hit->point.y > s.maxY())
        return std::nullopt;
    if (polygon && !polygon->path().contains(hit->point.toQPointF()) && !polygon->nearestEdge(hit->point, 0.001))
        return std::nullopt;
    return hit;
}

std::optional<CaptureCanvas::TextEdge> CaptureCanvas::textEdge(Point p, const Rect& box) const
{
    const double t = 7 * handleUnit();
    if (p.y < box.minY() - t || p.y > box.maxY() + t) return std::nullopt;
    const double dl = std::abs(p.x - box.minX()), dr = std::abs(p.x - box.maxX());
    if (std::min(dl, dr) > t) return std::nullopt;
    return dr < dl ? TextEdge::right : TextEdge::left;
}

const CaptureCanvas::SnapGuides& CaptureCanvas::snapGuides()
{
    if (cachedSnapGuides) return *cachedSnapGuides;
    SnapGuides g;
    const Rect b = bounds();
    g.x = {b.minX(), b.maxX()};
    g.y = {b.minY(), b.maxY()};
    const auto add = [&g](const Rect& r) {
        g.x.push_back(r.minX());
        g.x.push_back(r.maxX());
        g.y.push_back(r.minY());
        g.y.push_back(r.maxY());
    };
    for (const auto& t : windowTargets) add(t.localRect);
    for (const auto& [id, controls] : discoveredControls)
        for (const Rect& r : controls) add(r);
    cachedSnapGuides = std::move(g);
    return *cachedSnapGuides;
}

// --- Qt pointer events --------------------------------------------------------------------------

Point CaptureCanvas::pointerEventPoint(QPointF widgetPoint)
{
    const Point p = fromWidget(widgetPoint);
    if (keyboardPointer && p == keyboardPointer->systemPosition) return keyboardPointer->pixelCenter;
    keyboardPointer.reset();
    restoreSystemCursor();
    return p;
}

void CaptureCanvas::pointerMoved(QPointF widgetPoint, Qt::KeyboardModifiers modifiers)
{
    const Point p = pointerEventPoint(widgetPoint);
    snapAngles = modifiers & Qt::ShiftModifier;
    hover(p);
    // The cursor is set again with every move (the chrome under the pointer may have changed).
    const Qt::CursorShape shape = cursor(p);
    if (shape != m_in->cursorShape) {
        m_in->cursorShape = shape;
        setCursor(shape);
    }
    if (!m_selection && bounds().contains(p) && window() && !window()->isActiveWindow() && onPointerEntered) onPointerEntered();
}

void CaptureCanvas::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (window() && !window()->isActiveWindow() && onPointerEntered) onPointerEntered();
}

void CaptureCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_in->pressed && (event->buttons() & Qt::LeftButton)) {
        mouseDragged(pointerEventPoint(event->position()), event->modifiers());
        return;
    }
    pointerMoved(event->position(), event->modifiers());
}

void CaptureCanvas::wheelEvent(QWheelEvent* event)
{
    const auto canStep = [this] { return !isDocument && !m_selection && !drag && !anchorPoints && polylineNodes.empty(); };
    if (!canStep()) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->phase() == Qt::ScrollMomentum) return;
    if (event->phase() == Qt::ScrollEnd) wheelRemainder = 0;
    if (!event->pixelDelta().isNull()) {
        wheelRemainder += event->pixelDelta().y();
        while (std::abs(wheelRemainder) >= 18 && canStep()) {
            const int step = wheelRemainder > 0 ? 1 : -1;
            wheelRemainder -= 18 * step;
            stepHoverLevel(step);
        }
        return;
    }
    wheelRemainder = 0;
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta > 0)
        stepHoverLevel(1);
    else if (delta < 0)
        stepHoverLevel(-1);
}
