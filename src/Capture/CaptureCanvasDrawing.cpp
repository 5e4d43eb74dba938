// What the canvas paints over the photo: dimming, marks, editing handles, redaction frames, the
// selection border and handles; and the hint card's layout. The painter works in canvas points.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureLineTool.h"
#include "Capture/CaptureTool.h"

#include "Capture/CaptureMosaic.h"
#include "Capture/CaptureOverlayViews.h"
#include "Shared/UI/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor systemBlue(const QWidget& w) { return Theme::tint(Theme::Tint::blue, w.palette()); }
QColor systemOrange(const QWidget& w) { return Theme::tint(Theme::Tint::orange, w.palette()); }

}  // namespace

std::optional<Rect> CaptureCanvas::overlayFrame() const
{
    if (anchorPoints && tool != CaptureMark::Kind::polygon) return std::nullopt;
    if (!m_selection) return hovered();
    return m_selection;
}

void CaptureCanvas::drawVertexHandle(QPainter& painter, Point at, bool highlighted, double unit) const
{
    const QColor blue = systemBlue(*this);
    const double radius = (highlighted ? 5 : 3.5) * unit;
    painter.setBrush(highlighted ? blue : QColor(Qt::white));
    painter.setPen(QPen(highlighted ? QColor(Qt::white) : blue, 1.5 * unit));
    painter.drawEllipse(at.toQPointF(), radius, radius);
}

void CaptureCanvas::drawOverlay(QPainter& painter, const Rect& dirtyRect) const
{
    const QColor blue = systemBlue(*this);
    const double u = handleUnit();
    const std::optional<Rect> frame = overlayFrame();
    // 1. Dimming, unless the rectangle overlay does it.
    if (!rectangleOverlay || rectangleOverlay->isHidden()) {
        painter.save();
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(bounds().toQRectF());
        if (frame) {
            if (polygon)
                path.addPath(polygon->path());
            else
                path.addRect(frame->toQRectF());
        }
        painter.fillPath(path, QColor(0, 0, 0, int(std::round(0.39 * 255))));
        painter.restore();
    }
    // 2. Anchors of a region.
    if (anchorPoints && tool != CaptureMark::Kind::polygon) {
        drawAnchors(*anchorPoints, painter);
        return;
    }
    // 3. Nothing more without a frame.
    if (!frame || frame->isEmpty()) return;
    // 4. Clip to the selection.
    painter.save();
    if (polygon) {
        QPainterPath clip = polygon->path();
        clip.setFillRule(Qt::OddEvenFill);
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(frame->toQRectF(), Qt::IntersectClip);
    }
    // 5. The mark a move or text-box resize stands in for.
    std::optional<int> hidden;
    if (draft && drag) {
        if (const auto* m = drag->as<Drag::MoveMark>())
            hidden = m->index;
        else if (const auto* r = drag->as<Drag::ResizeTextBox>())
            hidden = r->index;
    }
    const auto& marks = annotations.marks;
    // 6. Spotlights, whatever the dirty rectangle.
    std::vector<CaptureMark> spotlights;
    for (int i = 0; i < int(marks.size()); ++i)
        if (marks[std::size_t(i)].kind == CaptureMark::Kind::spotlight && i != editingIndex && i != hidden)
            spotlights.push_back(marks[std::size_t(i)]);
    if (draft && draft->kind == CaptureMark::Kind::spotlight) spotlights.push_back(*draft);
    if (!spotlights.empty()) CaptureMosaic::drawSpotlights(spotlights, *frame, painter);
    // 7. The other marks that meet the dirty rectangle, then the draft.
    for (int i = 0; i < int(marks.size()); ++i) {
        const CaptureMark& mark = marks[std::size_t(i)];
        if (mark.kind == CaptureMark::Kind::spotlight || i == editingIndex || i == hidden) continue;
        if (!mark.selectionBounds().intersects(dirtyRect)) continue;
        mark.draw(painter, &photo);
    }
    if (draft && draft->kind != CaptureMark::Kind::spotlight) {
        if (drag && drag->is<Drag::Mark>())
            toolFor(drag->as<Drag::Mark>()->kind).drawPreview(painter, *draft);
        else
            draft->draw(painter, &photo);
    }
    // 8. The editing overlay: the first that applies.
    const auto highlightedAnnotationVertex = [&]() -> std::optional<int> {
        if (!selectedAnchor) return std::nullopt;
        if (const auto* a = std::get_if<AnchorSelection::Annotation>(&selectedAnchor->value)) return a->index;
        return std::nullopt;
    };
    const auto drawPolygonVertices = [&](const CapturePolygon& poly) {
        painter.save();
        const auto hi = highlightedAnnotationVertex();
        for (int i = 0; i < int(poly.vertices().size()); ++i)
            drawVertexHandle(painter, poly.vertices()[std::size_t(i)], hi == i, u);
        painter.restore();
    };
    const auto selected = selectedAnnotation();
    const auto line = editableLine();
    const auto textBox = editableTextBox();
    if (anchorPoints) {
        drawAnchors(*anchorPoints, painter);
    } else if (!polylineNodes.empty()) {
        m_in->polylineTool->drawPolyline(painter);
    } else if (draft && draft->polygon) {
        drawPolygonVertices(*draft->polygon);
    } else if (selected && selected->polygon) {
        drawPolygonVertices(*selected->polygon);
    } else if (line) {
        drawLineHandles(draft ? *draft : *line, painter);
    } else if (textBox && (!drag || (draft && draft->kind == CaptureMark::Kind::text))) {
        drawTextBoxHandles(draft ? draft->bounds() : textBox->bounds(), painter);
    } else if (selectedMark && *selectedMark >= 0 && *selectedMark < int(marks.size()) && !editingIndex && !drag
               && (!tool || toolFor(*tool).outlinesSelectedMark())) {
        painter.save();
        QPen pen(blue, 1);
        pen.setDashPattern({4, 3});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(marks[std::size_t(*selectedMark)].selectionBounds().toQRectF());
        painter.restore();
    }
    // 9. Redaction candidates, stroked twice.
    if (redaction) {
        for (const Rect& r : redactionCandidates()) {
            if (!r.intersects(dirtyRect)) continue;
            const QRectF inset = r.insetBy(0.75, 0.75).toQRectF();
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0, 0, 0, 204), 3));
            painter.drawRect(inset);
            painter.setPen(QPen(systemOrange(*this), 1.5));
            painter.drawRect(inset);
        }
    }
    // 10. End of the clip.
    painter.restore();
    // 11. Border and handles, capture mode only.
    if (isDocument) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(blue, 2));
    if (polygon) {
        painter.drawPath(polygon->path());
        if (const auto editable = editableSelectionPolygon()) {
            std::optional<int> hi;
            if (selectedAnchor)
                if (const auto* r = std::get_if<AnchorSelection::Region>(&selectedAnchor->value)) hi = r->index;
            painter.save();
            for (int i = 0; i < int(editable->vertices().size()); ++i)
                drawVertexHandle(painter, editable->vertices()[std::size_t(i)], hi == i, 1);
            painter.restore();
        }
    } else {
        painter.drawRect(frame->insetBy(1, 1).toQRectF());
    }
    if (showsSelectionHandles()) {
        painter.setPen(QPen(blue, 1));
        painter.setBrush(Qt::white);
        for (const Point& h : handles)
            painter.drawEllipse(QPointF(frame->minX() + frame->width() * h.x, frame->minY() + frame->height() * h.y), 3, 3);
    }
}

void CaptureCanvas::drawAnchors(const std::vector<Point>& points, QPainter& painter) const
{
    if (points.empty()) return;
    const QColor blue = systemBlue(*this);
    const double u = handleUnit();
    painter.save();
    QPen pen;
    if (anchorPoints && tool == CaptureMark::Kind::polygon) {
        const AnnotationStroke& stroke = m_in->styles.drawingStroke;
        pen = QPen(stroke.color.color(), stroke.width.lineWidth());
    } else {
        pen = QPen(blue, 2);
    }
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path(points.front().toQPointF());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].toQPointF());
    bool closing = false;
    if (anchorPointer && canCloseAnchors(*anchorPointer)) {
        path.lineTo(points.front().toQPointF());
        closing = true;
    } else if (anchorPointer) {
        if (const auto next = newAnchor(*anchorPointer)) path.lineTo(next->toQPointF());
    }
    painter.drawPath(path);
    // The first anchor is the larger handle, filled blue while the shape is closing.
    painter.setBrush(closing ? blue : QColor(Qt::white));
    painter.setPen(QPen(blue, 1.5 * u));
    painter.drawEllipse(points.front().toQPointF(), 5 * u, 5 * u);
    for (std::size_t i = 1; i < points.size(); ++i) drawVertexHandle(painter, points[i], false, u);
    painter.restore();
}

void CaptureCanvas::drawLineHandles(const CaptureMark& mark, QPainter& painter) const
{
    const QColor blue = systemBlue(*this);
    const double u = handleUnit();
    painter.save();
    if (mark.lineShape) {
        if (const auto* curve = std::get_if<CaptureLineShape::Curve>(&mark.lineShape->value())) {
            QPen pen(blue, 1 * u);
            pen.setDashPattern({3, 3});
            painter.setPen(pen);
            for (const auto& seg : curve->segments) {
                painter.drawLine(seg.start.toQPointF(), seg.firstControl.toQPointF());
                painter.drawLine(seg.end.toQPointF(), seg.secondControl.toQPointF());
            }
            for (const auto& seg : curve->segments) {
                drawVertexHandle(painter, seg.firstControl, false, u);
                drawVertexHandle(painter, seg.secondControl, false, u);
            }
        }
    }
    std::optional<int> hi;
    if (selectedAnchor)
        if (const auto* a = std::get_if<AnchorSelection::Annotation>(&selectedAnchor->value)) hi = a->index;
    const auto nodes = mark.lineNodes();
    for (int i = 0; i < int(nodes.size()); ++i) drawVertexHandle(painter, nodes[std::size_t(i)], hi == i, u);
    painter.restore();
}

void CaptureCanvas::drawTextBoxHandles(const Rect& rect, QPainter& painter) const
{
    const QColor blue = systemBlue(*this);
    const double u = handleUnit();
    painter.save();
    QPen pen(blue, 1 * u);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.insetBy(0.5 * u, 0.5 * u).toQRectF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    const double w = 5 * u, h = 14 * u, y = rect.midY() - h / 2;
    painter.drawRoundedRect(QRectF(rect.minX() - 3 * u, y, w, h), w / 2, w / 2);
    painter.drawRoundedRect(QRectF(rect.maxX() - 2 * u, y, w, h), w / 2, w / 2);
    painter.restore();
}

std::optional<CaptureMark> CaptureCanvas::editableTextBox() const
{
    if (tool && *tool != CaptureMark::Kind::text) return std::nullopt;
    if (redaction || textInput || !selectedMark || *selectedMark < 0 || *selectedMark >= int(annotations.marks.size()))
        return std::nullopt;
    const CaptureMark& mark = annotations.marks[std::size_t(*selectedMark)];
    if (mark.kind != CaptureMark::Kind::text) return std::nullopt;
    return mark;
}

std::vector<Rect> CaptureCanvas::redactionCandidates() const
{
    if (!redaction) return {};
    const auto* ready = std::get_if<Redaction::Ready>(&redaction->value);
    if (!ready) return {};
    std::vector<Rect> covers;
    for (const CaptureMark& m : annotations.marks)
        if (m.kind == CaptureMark::Kind::cover) covers.push_back(m.bounds());
    std::vector<Rect> out;
    for (const Rect& r : ready->rects) {
        const bool covered = std::any_of(covers.begin(), covers.end(), [&](const Rect& c) {
            return c.minX() <= r.minX() && c.minY() <= r.minY() && c.maxX() >= r.maxX() && c.maxY() >= r.maxY();
        });
        if (!covered) out.push_back(r);
    }
    return out;
}

void CaptureCanvas::setHint(const QString& text)
{
    hintLabel->setText(text);
    const double viewWidth = photo.size.width;
    const QFontMetricsF fm(hintLabel->font());
    const double width = std::max(std::min(std::ceil(fm.horizontalAdvance(text)) + 8, viewWidth - 32), 1.0);
    const double height = std::min(double(hintLabel->heightForWidth(int(width))), 200.0);
    const double labelHeight = height > 0 ? height : 20;
    hintLabel->setGeometry(QRectF(12, 6, width, labelHeight).toAlignedRect());
    const Rect card = Rect((viewWidth - width - 24) / 2, photo.size.height - labelHeight - 60, width + 24, labelHeight + 12)
                          .integral();
    placeChild(m_in->hint, card);
}
