// The press, drag and release of the pointer on the canvas, and the step back of the right button
// and Esc.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureLineTool.h"
#include "Capture/CaptureTool.h"

#include "Capture/CaptureSelectionGeometry.h"
#include "Shared/Localization.h"

#include <QMouseEvent>

#include <cmath>

namespace {

double pressDistance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool pointOnRect(Point p, const Rect& r) { return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY(); }

}  // namespace

void CaptureCanvas::finishPress()
{
    refresh();
    const Qt::CursorShape shape = cursor(start);
    m_in->cursorShape = shape;
    setCursor(shape);
}

void CaptureCanvas::grabMark(int n, Point p)
{
    const CaptureMark m = annotations.marks[std::size_t(n)];
    selectedMark = n;
    std::optional<int> v;
    if (canEditNodes(m)) {
        std::optional<std::vector<Point>> nodes;
        if (m.kind == CaptureMark::Kind::arrow || m.kind == CaptureMark::Kind::line)
            nodes = m.lineNodes();
        else if (m.polygon)
            nodes = m.polygon->vertices();
        v = vertex(p, nodes);
        if (v) selectedAnchor = AnchorSelection{AnchorSelection::Annotation{*v}};
    }
    drag = Drag{Drag::MoveMark{n, m, v}};
    finishPress();
}

void CaptureCanvas::mouseDown(Point p, Qt::KeyboardModifiers modifiers, int clickCount)
{
    using Kind = CaptureMark::Kind;
    const bool doubleClick = clickCount == 2;
    // 1–3.
    stopDirectionRepeat();
    if (onChooseDisplay) onChooseDisplay();
    if (!finishText(true)) return;
    if (window()) window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    // 4.
    start = p;
    pointer = p;
    snapAngles = modifiers & Qt::ShiftModifier;
    m_in->optionHeld = modifiers & Qt::AltModifier;
    selectedAnchor.reset();
    // 5–6. The size popover and the size label.
    if (loadedSizePopover && loadedSizePopover->isVisible()) {
        closeSizePopover(true);
        return;
    }
    if (!isDocument && mode == CaptureMode::image && m_selection && dimensions && dimensions->isVisible()
        && dimensions->geometry().contains(toWidget(p).toPoint())) {
        openSizePopover();
        return;
    }
    // 7. Anchors.
    if (anchorPoints) {
        anchorPointer = p;
        if (canCloseAnchors(p)) {
            closeAnchors();
        } else if (const auto next = newAnchor(p)) {
            anchorPoints->push_back(*next);
            anchorPointer.reset();
            refresh();
        }
        refreshOverlay();
        const Qt::CursorShape shape = cursor(start);
        m_in->cursorShape = shape;
        setCursor(shape);
        return;
    }
    // 8. Polyline nodes.
    if (!polylineNodes.empty()) {
        m_in->polylineTool->addPolylineNode(p, clickCount);
        return;
    }
    // 9. Redaction candidates.
    if (redaction) {
        for (const Rect& r : redactionCandidates()) {
            if (!r.contains(p)) continue;
            CaptureMark cover;
            cover.kind = Kind::cover;
            cover.start = {r.minX(), r.minY()};
            cover.end = {r.maxX(), r.maxY()};
            cover.fillColor = m_in->styles.coverColor;
            annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(cover); });
            finishPress();
            return;
        }
        return;
    }
    // 10. A side of the selected text box.
    if (!doubleClick && selectedMark) {
        if (const auto box = editableTextBox()) {
            if (const auto edge = textEdge(p, box->bounds())) {
                drag = Drag{Drag::ResizeTextBox{*selectedMark, *box, *edge}};
                finishPress();
                return;
            }
        }
    }
    // 11. A handle of the selected mark (a double click on a curve's control over its outline
    // goes on to insert a node instead).
    if (selectedMark && *selectedMark >= 0 && *selectedMark < int(annotations.marks.size())) {
        if (const auto v = annotationVertex(p)) {
            const int i = *selectedMark;
            const CaptureMark m = annotations.marks[std::size_t(i)];
            const bool curveControl = m.lineShape && m.lineShape->asCurve() && *v >= int(m.lineNodes().size());
            if (!(curveControl && doubleClick && annotationEdge(p, m))) {
                if (curveControl)
                    selectedAnchor = AnchorSelection{AnchorSelection::CurveControl{}};
                else if (m.kind == Kind::arrow || m.kind == Kind::line || m.polygon)
                    selectedAnchor = AnchorSelection{AnchorSelection::Annotation{*v}};
                drag = Drag{Drag::MoveMark{i, m, *v}};
                finishPress();
                return;
            }
        }
    }
    // 12. A vertex of the selection polygon.
    const auto selectionPolygon = editableSelectionPolygon();
    if (selectionPolygon) {
        if (const auto t = vertex(p, selectionPolygon->vertices())) {
            selectedMark.reset();
            selectedAnchor = AnchorSelection{AnchorSelection::Region{*t}};
            drag = Drag{Drag::MoveSelectionVertex{*t, *selectionPolygon}};
            finishPress();
            return;
        }
    }
    // 13. Inside the selection.
    const bool inside = m_selection && (polygon ? polygon->path().contains(p.toQPointF()) : m_selection->contains(p));
    // 14. The mark under the press, from the top.
    std::optional<int> found;
    CaptureTool* const chosen = activeTool();
    const double u = handleUnit();
    for (int n = int(annotations.marks.size()) - 1; n >= 0 && !found; --n) {
        const CaptureMark& m = annotations.marks[std::size_t(n)];
        if (chosen && !chosen->picks(m)) continue;
        bool hit = inside && m.hit(p);
        bool qualifies = hit;
        if (!qualifies && canEditNodes(m) && m_selection) {
            const double reach = std::max(6 * u, 2 * u + m.stroke.width.halfWidth());
            if (const auto seg = m.nearestEditableSegment(p, reach)) {
                bool ok = pointOnRect(seg->point, *m_selection);
                if (ok && polygon)
                    ok = polygon->path().contains(seg->point.toQPointF()) || polygon->nearestEdge(seg->point, 0.001);
                if (ok) {
                    qualifies = true;
                    hit = inside;
                }
            }
        }
        if (!qualifies) continue;
        if (hit && ((doubleClick && (m.kind == Kind::text || m.kind == Kind::number)) || (chosen && chosen->opensText(m)))) {
            beginText(m, n);
            return;
        }
        found = n;
    }
    // 15. The polygon selection's edge.
    std::optional<CapturePolygon::EdgeHit> edge;
    if (selectionPolygon) edge = selectionPolygon->nearestEdge(p, 6);
    // 16. Node insertion.
    if (doubleClick && found) {
        const CaptureMark& m = annotations.marks[std::size_t(*found)];
        if (const auto e = annotationEdge(p, m); e && (!edge || edge->distance >= e->distance)) {
            if (const auto inserted = m.insertingNode(*e)) {
                if (chosen && chosen->endsOnNodeInsertion()) tool.reset();
                selectedMark = *found;
                std::vector<Point> nodes;
                if (inserted->kind == Kind::arrow || inserted->kind == Kind::line)
                    nodes = inserted->lineNodes();
                else if (inserted->polygon)
                    nodes = inserted->polygon->vertices();
                int k = e->index + 1;
                for (std::size_t j = 0; j < nodes.size(); ++j)
                    if (nodes[j] == e->point) {
                        k = int(j);
                        break;
                    }
                selectedAnchor = AnchorSelection{AnchorSelection::Annotation{k}};
                const int index = *found;
                const CaptureMark replacement = *inserted;
                annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(index)] = replacement; });
                finishPress();
                return;
            }
        }
    }
    // 17. Vertex insertion.
    selectedMark.reset();
    if (doubleClick && selectionPolygon && edge) {
        if (const auto inserted = selectionPolygon->insertingVertex(edge->point, edge->index)) {
            selectedAnchor = AnchorSelection{AnchorSelection::Region{edge->index + 1}};
            setSelectionPolygon(*inserted);
            annotations.recordPolygonChange(*selectionPolygon, *inserted);
            finishPress();
            return;
        }
    }
    // 18. Whether a found mark is kept rather than drawn over.
    const bool keep = found && chosen && chosen->keeps(annotations.marks[std::size_t(*found)]);
    // 19. With a selection.
    if (m_selection) {
        if (chosen && !keep && inside) {
            chosen->press(CaptureTool::Press{p, clickCount, found});
            return;
        }
        if (isDocument) {
            if (found) {
                grabMark(*found, p);
                return;
            }
            refresh();
            return;
        }
        if (!tool && !polygon && mode == CaptureMode::image) {
            if (const auto h = CaptureSelectionGeometry::handle(p, *m_selection, 6)) {
                drag = Drag{Drag::Resize{*m_selection, *h}};
                finishPress();
                return;
            }
        }
        if (found) {
            grabMark(*found, p);
            return;
        }
        if (mode == CaptureMode::image && doubleClick && inside && !tool) {
            if (onCopy) onCopy();
            return;
        }
        if (!inside && !edge) {
            if (!annotations.marks.empty()) {
                showNotice(L("已有标注：拖边框调整选区，Esc 放弃标注"));
                refresh();
                const Qt::CursorShape shape = cursor(start);
                m_in->cursorShape = shape;
                setCursor(shape);
                return;
            }
            drag = Drag{Drag::PendingSelect{*m_selection, polygon}};
            finishPress();
            return;
        }
        drag = Drag{Drag::Move{*m_selection, polygon}};
        finishPress();
        return;
    }
    // 20. Without a selection.
    if (isDocument) {
        refresh();
        return;
    }
    dismissNotice();
    parkedState.reset();
    updateHoverChain(p, true, true);
    drag = Drag{Drag::Select{}};
    finishPress();
}

void CaptureCanvas::mouseDragged(Point p, Qt::KeyboardModifiers modifiers)
{
    snapAngles = modifiers & Qt::ShiftModifier;
    m_in->optionHeld = modifiers & Qt::AltModifier;
    updateDrag(p);
}

void CaptureCanvas::mouseUp(Point p, Qt::KeyboardModifiers modifiers)
{
    if (!drag) return;
    snapAngles = modifiers & Qt::ShiftModifier;
    const Drag gesture = *drag;
    updateDrag(p);
    if (gesture.is<Drag::Move>() || gesture.is<Drag::MoveSelectionVertex>()) {
        std::optional<CapturePolygon> before;
        if (const auto* move = gesture.as<Drag::Move>()) before = move->polygon;
        if (const auto* vertexMove = gesture.as<Drag::MoveSelectionVertex>()) before = vertexMove->polygon;
        if (before && polygon) annotations.recordPolygonChange(*before, *polygon);
    } else if (const auto* markGesture = gesture.as<Drag::Mark>()) {
        if (const auto made = draft ? toolFor(markGesture->kind).release(*draft) : std::nullopt) {
            const CaptureMark added = *made;
            annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(added); });
            selectedMark = int(annotations.marks.size()) - 1;
        } else if (markGesture->overMark) {
            selectedMark = markGesture->overMark;
        }
    } else if (gesture.is<Drag::MoveMark>() || gesture.is<Drag::ResizeTextBox>()) {
        const int index = gesture.is<Drag::MoveMark>() ? gesture.as<Drag::MoveMark>()->index
                                                       : gesture.as<Drag::ResizeTextBox>()->index;
        if (draft && index >= 0 && index < int(annotations.marks.size())) {
            const CaptureMark replacement = *draft;
            annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(index)] = replacement; });
        }
    } else if (gesture.is<Drag::Select>()) {
        if (!m_in->nudgedWhileSelecting && !m_selection && pressDistance(p, start) < 3) {
            const auto target = hovered();
            setSelection(target ? *target : bounds());
        }
        if (m_selection && m_selection->isEmpty()) {
            setSelection(std::nullopt);
        } else {
            parkedState.reset();
            if (onSelectionChanged) onSelectionChanged();
        }
    }
    drag.reset();
    m_in->nudgedWhileSelecting = false;
    draft.reset();
    if (!m_selection) updateHoverChain(p, false, true);
    refresh();
    const Qt::CursorShape shape = cursor(p);
    m_in->cursorShape = shape;
    setCursor(shape);
    if (mode == CaptureMode::text && m_selection && onCopy) onCopy();
}

void CaptureCanvas::stepBack(bool fromRightClick)
{
    // 1. The size popover.
    if (loadedSizePopover && loadedSizePopover->isVisible()) {
        loadedSizePopover->hide();
        setFocus(Qt::OtherFocusReason);
        refresh();
        return;
    }
    // 2–3. Placement.
    if (!polylineNodes.empty()) {
        if (fromRightClick)
            finishPolyline(false);
        else
            perform(CaptureToolbar::Action::of(CaptureToolbar::Action::Command::cancel));
        return;
    }
    if (anchorPoints) {
        endAnchors();
        refresh();
        return;
    }
    // 4. A gesture is undone.
    if (drag) {
        const Drag gesture = *drag;
        if (const auto* pending = gesture.as<Drag::PendingSelect>()) {
            if (pending->polygon)
                setSelectionPolygon(*pending->polygon);
            else {
                polygon.reset();
                setSelection(pending->rect);
            }
        } else if (const auto* move = gesture.as<Drag::Move>()) {
            if (move->polygon)
                setSelectionPolygon(*move->polygon);
            else
                setSelection(move->rect);
        } else if (const auto* resize = gesture.as<Drag::Resize>()) {
            setSelection(resize->rect);
        } else if (const auto* vertexMove = gesture.as<Drag::MoveSelectionVertex>()) {
            setSelectionPolygon(vertexMove->polygon);
        } else if (gesture.is<Drag::Select>()) {
            setSelection(std::nullopt);
        } else {
            draft.reset();
        }
        if (gesture.is<Drag::PendingSelect>() || gesture.is<Drag::Select>()) m_in->nudgedWhileSelecting = false;
        drag.reset();
        refresh();
        return;
    }
    // 5–6.
    if (isDocument) {
        if (!fromRightClick && onCancel) onCancel();
        return;
    }
    if (mode == CaptureMode::text) {
        if (onCancel) onCancel();
        return;
    }
    // 7.
    if (redaction) {
        stopRedaction();
    } else if (tool) {
        tool.reset();
        selectedMark.reset();
        selectedAnchor.reset();
    } else if (!m_selection) {
        if (onCancel) onCancel();
        return;
    } else {
        if (polygon || !annotations.marks.empty()) {
            parkedState = ParkedState{*m_selection, polygon, annotations};
            clearSelection(true, true, false);
            showNotice(L("已放弃本次标注 · ⌘Z 恢复"));
        } else {
            clearSelection(true, false, false);
        }
        if (pointer) updateHoverChain(*pointer, false, true);
    }
    refresh();
}

// --- Qt events ----------------------------------------------------------------------------------

void CaptureCanvas::mousePressEvent(QMouseEvent* event) { press(event, 1); }

void CaptureCanvas::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void CaptureCanvas::press(QMouseEvent* event, int clickCount)
{
    event->accept();
    // Any button ends a held direction key.
    stopDirectionRepeat();
    if (event->button() == Qt::RightButton) {
        pointerEventPoint(event->position());
        stepBack(true);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    m_in->pressed = true;
    mouseDown(pointerEventPoint(event->position()), event->modifiers(), clickCount);
}

void CaptureCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const bool pressed = m_in->pressed;
    m_in->pressed = false;
    const Point p = pointerEventPoint(event->position());
    if (pressed) mouseUp(p, event->modifiers());
}
