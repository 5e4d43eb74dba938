#include "Capture/CaptureImage.h"
#include "Capture/CaptureMark.h"
#include "Capture/CaptureMosaic.h"
#include "Capture/CaptureTextLayout.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <optional>

namespace {

// Lines and arrows: the line shortened to the heads' bases (or to the tips for open heads), then
// the heads filled or stroked.
void drawLine(QPainter& painter, const CaptureMark& mark, QPen pen)
{
    if (mark.start == mark.end && !mark.lineShape) return;
    const CaptureMark::ArrowHeads heads = mark.arrowHeads();
    const AnnotationLineStyle::Head style = mark.headStyle();
    const bool anyHead = heads.start || heads.end;
    const bool open = style == AnnotationLineStyle::Head::open;
    const Point from = !open && heads.start ? heads.start->base : mark.start;
    const Point to = !open && heads.end ? heads.end->base : mark.end;

    if (anyHead && style != AnnotationLineStyle::Head::filled) pen.setCapStyle(Qt::FlatCap);
    const double halfWidth = mark.stroke.width.halfWidth();
    if (style == AnnotationLineStyle::Head::filled
        && ((heads.start && heads.start->length <= halfWidth) || (heads.end && heads.end->length <= halfWidth)))
        pen.setCapStyle(Qt::FlatCap);

    const bool curve = mark.lineShape && mark.lineShape->asCurve();
    if (!curve) {
        painter.strokePath(mark.linePath(from, to), pen);
    } else {
        // The curve runs whole to its ends; the heads are kept clear of it by the clip.
        painter.save();
        QPen curvePen = pen;
        if (!open && anyHead) {
            QPainterPath clip;
            clip.setFillRule(Qt::OddEvenFill);
            clip.addRect(mark.selectionBounds().toQRectF());
            if (heads.start) clip.addPath(heads.start->path);
            if (heads.end) clip.addPath(heads.end->path);
            clip.setFillRule(Qt::OddEvenFill);
            painter.setClipPath(clip, Qt::IntersectClip);
            curvePen.setCapStyle(Qt::FlatCap);
        }
        painter.strokePath(mark.linePath(mark.start, mark.end), curvePen);
        painter.restore();
    }

    if (!anyHead) return;
    QPainterPath headPaths;
    headPaths.setFillRule(Qt::WindingFill);
    if (heads.start) headPaths.addPath(heads.start->path);
    if (heads.end) headPaths.addPath(heads.end->path);
    headPaths.setFillRule(Qt::WindingFill);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (style == AnnotationLineStyle::Head::filled)
        painter.fillPath(headPaths, pen.color());
    else
        painter.strokePath(headPaths, pen);
}

}  // namespace

void CaptureMark::draw(QPainter& painter, const CaptureImage* backdrop) const
{
    painter.save();
    QPen pen(stroke.color.color(), stroke.width.lineWidth());
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (kind.value()) {
    case Kind::rectangle: painter.drawRect(markRect().toQRectF()); break;
    case Kind::ellipse: painter.drawEllipse(bounds().toQRectF()); break;
    case Kind::pen: painter.strokePath(freehandPath(), pen); break;
    case Kind::highlighter: {
        QColor translucent = stroke.color.color();
        translucent.setAlphaF(0.36f);
        pen.setColor(translucent);
        pen.setWidthF(stroke.width.highlighterLineWidth());
        painter.strokePath(freehandPath(), pen);
        break;
    }
    case Kind::polygon:
        if (polygon) painter.strokePath(polygon->path(), pen);
        break;
    case Kind::cover: {
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (polygon) {
            QPainterPath area = polygon->path();
            area.setFillRule(Qt::OddEvenFill);
            painter.fillPath(area, fillColor.color());
        } else {
            painter.fillRect(markRect().toQRectF(), fillColor.color());
        }
        break;
    }
    case Kind::mosaic: CaptureMosaic::drawMosaic(painter, *this, backdrop); break;
    case Kind::spotlight: break;
    case Kind::text: CaptureTextLayout::drawText(painter, *this); break;
    case Kind::number: CaptureTextLayout::drawBadge(painter, *this); break;
    case Kind::arrow:
    case Kind::line: drawLine(painter, *this, pen); break;
    }
    painter.restore();
}
