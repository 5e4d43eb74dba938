// One step of the pointer gesture in progress, always recomputed from its press state.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureTool.h"

#include "Capture/CaptureSelectionGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

double dragDistance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point clampedToRect(Point p, const Rect& r) { return {std::clamp(p.x, r.minX(), r.maxX()), std::clamp(p.y, r.minY(), r.maxY())}; }

}  // namespace

void CaptureCanvas::updateDrag(Point point)
{
    if (!drag) return;
    pointer = point;
    const Rect b = bounds();
    Point p = clampedToRect(point, b);
    const Drag gesture = *drag;

    if (gesture.is<Drag::PendingSelect>()) {
        if (dragDistance(start, p) < 3 && !m_in->nudgedWhileSelecting) return;
        clearSelection(true, false, true);
        drag = Drag{Drag::Select{}};
        setSelection(CaptureSelectionGeometry::rect(start, p, b, lockedAspectRatio));
        if (onSelectionChanged) onSelectionChanged();
        refresh();
        return;
    }
    if (gesture.is<Drag::Select>()) {
        if (!m_selection && !m_in->nudgedWhileSelecting && dragDistance(start, p) < 3) return;
        if (!isDocument && !m_in->optionHeld && !lockedAspectRatio && dragDistance(start, p) >= 8) {
            const SnapGuides& guides = snapGuides();
            p.x = CaptureSelectionGeometry::snap(p.x, guides.x, 4);
            p.y = CaptureSelectionGeometry::snap(p.y, guides.y, 4);
        }
        setSelection(CaptureSelectionGeometry::rect(start, p, b, lockedAspectRatio));
        refresh();
        return;
    }
    const Point d{p.x - start.x, p.y - start.y};
    if (const auto* move = gesture.as<Drag::Move>()) {
        const Rect& r = move->rect;
        Point o{std::max(0.0, r.minX() + d.x), std::max(0.0, r.minY() + d.y)};
        o.x = std::min(o.x, b.width() - r.width());
        o.y = std::min(o.y, b.height() - r.height());
        if (move->polygon) {
            const double dx = o.x - r.minX(), dy = o.y - r.minY();
            setSelectionPolygon(dx == 0 && dy == 0 ? *move->polygon : move->polygon->offsetBy(dx, dy));
        } else {
            setSelection(Rect(o, r.size));
        }
        refresh();
        return;
    }
    if (const auto* resize = gesture.as<Drag::Resize>()) {
        using H = CaptureSelectionHandle;
        const Rect& r = resize->rect;
        Rect result = r;
        if (b.width() >= 1 && b.height() >= 1) {
            const H h = resize->handle;
            const bool locked = lockedAspectRatio && *lockedAspectRatio > 0;
            if (locked) {
                result = CaptureSelectionGeometry::resizedLocked(r, h, Size{d.x, d.y}, b, *lockedAspectRatio);
            } else {
                double left = r.minX(), right = r.maxX(), bottom = r.minY(), top = r.maxY();
                const auto moved = [](double e, double delta, double lo, double hi) {
                    return std::min(hi, std::max(lo, e + delta));
                };
                if (h == H::left || h == H::topLeft || h == H::bottomLeft) left = moved(left, d.x, b.minX(), b.maxX());
                if (h == H::right || h == H::topRight || h == H::bottomRight) right = moved(right, d.x, b.minX(), b.maxX());
                if (h == H::bottom || h == H::bottomLeft || h == H::bottomRight) bottom = moved(bottom, d.y, b.minY(), b.maxY());
                if (h == H::top || h == H::topLeft || h == H::topRight) top = moved(top, d.y, b.minY(), b.maxY());
                if (left > right) std::swap(left, right);
                if (bottom > top) std::swap(bottom, top);
                if (right - left < 1) {
                    if (left + 1 > b.maxX())
                        left = right - 1;
                    else
                        right = left + 1;
                }
                if (top - bottom < 1) {
                    if (bottom + 1 > b.maxY())
                        bottom = top - 1;
                    else
                        top = bottom + 1;
                }
                result = Rect(left, bottom, right - left, top - bottom);
            }
            if (!isDocument && !m_in->optionHeld && !locked) {
                const SnapGuides& guides = snapGuides();
                result = CaptureSelectionGeometry::snapResized(result, h, guides.x, guides.y, b, 4);
            }
        }
        setSelection(result);
        refresh();
        return;
    }
    if (const auto* vertexMove = gesture.as<Drag::MoveSelectionVertex>()) {
        const CapturePolygon& P = vertexMove->polygon;
        const int i = vertexMove->index;
        const auto& vertices = P.vertices();
        if (p == start) {
            setSelectionPolygon(P);
            refresh();
            return;
        }
        if (i < 0 || i >= int(vertices.size())) return;
        Point target = clampedToRect({vertices[std::size_t(i)].x + d.x, vertices[std::size_t(i)].y + d.y}, b);
        const Point reference = vertices[std::size_t(i == 0 ? 1 : i - 1)];
        target = CaptureLineShape::point(target, reference, b, snapAngles);
        for (std::size_t j = 0; j < vertices.size(); ++j)
            if (int(j) != i && vertices[j] == target) return;
        auto moved = vertices;
        moved[std::size_t(i)] = target;
        if (const auto next = CapturePolygon::make(moved)) {
            setSelectionPolygon(*next);
            refresh();
        }
        return;
    }
    if (const auto* markGesture = gesture.as<Drag::Mark>()) {
        updateDragMark(p, *markGesture);
        return;
    }
    if (const auto* moveMark = gesture.as<Drag::MoveMark>()) {
        updateDragMoveMark(p, *moveMark);
        return;
    }
    if (const auto* textBox = gesture.as<Drag::ResizeTextBox>()) {
        updateDragTextBox(p, *textBox);
        return;
    }
}

void CaptureCanvas::updateDragMark(Point p, const Drag::Mark& gesture)
{
    using Kind = CaptureMark::Kind;
    if (!m_selection) return;
    const Rect B = bounds();
    const double u = handleUnit();
    const std::optional<CaptureMark> old = draft;
    if (gesture.overMark && dragDistance(start, p) < 3 * u)
        draft.reset();
    else
        draft = toolFor(gesture.kind).drag(p, draft);
    if ((draft && draft->kind == Kind::spotlight) || !old || !draft || draft->lineShape) {
        refresh();
        return;
    }
    refresh(old->selectionBounds().united(draft->selectionBounds()).insetBy(-10, -10).intersection(B));
}

void CaptureCanvas::updateDragMoveMark(Point p, const Drag::MoveMark& gesture)
{
    using Kind = CaptureMark::Kind;
    if (!m_selection) return;
    const Rect S = *m_selection;
    const CaptureMark& m = gesture.mark;
    if (p == start) {
        draft = m;
        refresh();
        return;
    }
    const Point d{p.x - start.x, p.y - start.y};
    if (!gesture.vertex) {
        Rect e = m.bounds();
        if (m.kind == Kind::arrow || m.kind == Kind::line)
            for (const Point& h : m.lineHandles()) e = e.united(Rect(h.x, h.y, 0, 0));
        const double dx = std::clamp(d.x, std::min(0.0, S.minX() - e.minX()), std::max(0.0, S.maxX() - e.maxX()));
        const double dy = std::clamp(d.y, std::min(0.0, S.minY() - e.minY()), std::max(0.0, S.maxY() - e.maxY()));
        draft = m.translated(dx, dy);
        refresh();
        return;
    }
    const int v = *gesture.vertex;
    if (m.polygon && !(m.kind == Kind::arrow) && !(m.kind == Kind::line)) {
        const auto& vertices = m.polygon->vertices();
        if (v < 0 || v >= int(vertices.size())) return;
        const Point t{vertices[std::size_t(v)].x + d.x, vertices[std::size_t(v)].y + d.y};
        if (const auto moved = m.polygon->movingVertex(v, t, S, snapAngles, polygon)) {
            draft = m.replacingPolygon(*moved);
            refresh();
        }
        return;
    }
    if (m.kind == Kind::arrow || m.kind == Kind::line) {
        const auto handles = m.lineHandles();
        if (v < 0 || v >= int(handles.size())) return;
        const Point t = clampedToRect({handles[std::size_t(v)].x + d.x, handles[std::size_t(v)].y + d.y}, S);
        if (polygon && !polygon->path().contains(t.toQPointF())) return;
        const CaptureMark r = m.reshapedLine(v, t, S, snapAngles);
        if (polygon) {
            const auto moved = r.lineHandles();
            if (v < int(moved.size()) && !polygon->path().contains(moved[std::size_t(v)].toQPointF())) {
                refresh();
                return;
            }
        }
        draft = r;
        refresh();
    }
}

void CaptureCanvas::updateDragTextBox(Point p, const Drag::ResizeTextBox& gesture)
{
    if (!m_selection) return;
    const Rect S = *m_selection;
    const CaptureMark& m = gesture.mark;
    const Rect box = m.bounds();
    double minimum = 36;
    if (m.letteringStyle) {
        if (m.letteringStyle->size == AnnotationLettering::Size::extraLarge)
            minimum = 42;
        else if (m.letteringStyle->size == AnnotationLettering::Size::largest)
            minimum = 58;
    }
    const double w = std::min(box.width(), minimum);
    const double dx = p.x - start.x;
    double minX = box.minX(), maxX = box.maxX();
    if (gesture.edge == TextEdge::right)
        maxX = std::max(minX + w, std::min(box.maxX() + dx, S.maxX()));
    else
        minX = std::min(maxX - w, std::max(box.minX() + dx, S.minX()));
    if (dx == 0 || (minX == box.minX() && maxX == box.maxX())) {
        draft = m;
        refresh();
        return;
    }
    CaptureMark resized = m;
    resized.start.x = minX;
    resized.end.x = maxX;
    resized.hasFixedTextWidth = true;
    const double h = resized.bounds().height();
    const double y = resized.start.y;
    const double held = std::min(S.maxY(), std::max(y, S.minY() + h));
    draft = resized.translated(0, held - y);
    refresh();
}
