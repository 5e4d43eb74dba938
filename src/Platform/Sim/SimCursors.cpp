#include "Platform/Sim/SimCursors.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Hot spots in points of a 16 × 16 picture.
Point simHotSpot(Cursors::Shape shape)
{
    switch (shape) {
    case Cursors::Shape::arrow: return {0, 0};
    case Cursors::Shape::pointingHand: return {6, 0};
    case Cursors::Shape::openHand:
    case Cursors::Shape::closedHand: return {8, 9};
    default: return {8, 8};
    }
}

// A two-way arrow from `a` to `b` in a 16-point square.
void simDoubleArrow(QPainter& p, QPointF a, QPointF b)
{
    const QLineF line(a, b);
    p.drawLine(line);
    for (const QLineF& end : {line, QLineF(b, a)}) {
        QLineF wing(end.p1(), end.p2());
        wing.setLength(4);
        for (double turn : {35.0, -35.0}) {
            QLineF w = wing;
            w.setAngle(wing.angle() + turn);
            p.drawLine(w);
        }
    }
}

void simDraw(QPainter& p, Cursors::Shape shape)
{
    using S = Cursors::Shape;
    p.setRenderHint(QPainter::Antialiasing);
    QPen ink(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(ink);
    p.setBrush(Qt::white);
    switch (shape) {
    case S::arrow: {
        const QPolygonF arrow({{0.5, 0.5}, {0.5, 13}, {4, 10}, {6.5, 15}, {8.5, 14}, {6, 9.5}, {10.5, 9.5}});
        p.setBrush(Qt::black);
        p.setPen(QPen(Qt::white, 1));
        p.drawPolygon(arrow);
        return;
    }
    case S::crosshair:
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        return;
    case S::iBeam:
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(5.5, 1.5), QPointF(10.5, 1.5));
        p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
        return;
    case S::pointingHand:
        p.drawRoundedRect(QRectF(4.5, 0.5, 3, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 7, 10, 8), 3, 3);
        return;
    case S::openHand:
    case S::closedHand: p.drawRoundedRect(shape == S::openHand ? QRectF(2, 3, 12, 12) : QRectF(3, 6, 10, 9), 4, 4); return;
    case S::resizeLeftRight:
    case S::frameResizeLeft:
    case S::frameResizeRight: simDoubleArrow(p, {1.5, 8}, {14.5, 8}); return;
    case S::resizeUpDown:
    case S::frameResizeTop:
    case S::frameResizeBottom: simDoubleArrow(p, {8, 1.5}, {8, 14.5}); return;
    case S::frameResizeTopLeft:
    case S::frameResizeBottomRight: simDoubleArrow(p, {2, 2}, {14, 14}); return;
    case S::frameResizeTopRight:
    case S::frameResizeBottomLeft: simDoubleArrow(p, {14, 2}, {2, 14}); return;
    }
}

}  // namespace

std::optional<Cursors::Image> SimCursors::image(Shape shape) const
{
    if (const auto it = m_missing.find(shape); it != m_missing.end() && it->second) return std::nullopt;
    Image image;
    image.size = {16, 16};
    image.hotSpot = simHotSpot(shape);
    for (int scale = 1; scale <= 3; ++scale) {
        QImage bitmap(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        QPainter p(&bitmap);
        p.scale(scale, scale);
        simDraw(p, shape);
        p.end();
        image.representations.push_back({bitmap, bitmap.size()});
    }
    return image;
}

void SimCursors::setMissing(Shape shape, bool missing) { m_missing[shape] = missing; }
