#include "Platform/Cursors.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

Cursors::~Cursors() = default;

const std::vector<Cursors::Shape>& Cursors::allShapes()
{
    static const std::vector<Shape> shapes = {
        Shape::arrow,
        Shape::crosshair,
        Shape::pointingHand,
        Shape::openHand,
        Shape::closedHand,
        Shape::iBeam,
        Shape::resizeLeftRight,
        Shape::resizeUpDown,
        Shape::frameResizeLeft,
        Shape::frameResizeRight,
        Shape::frameResizeTop,
        Shape::frameResizeBottom,
        Shape::frameResizeTopLeft,
        Shape::frameResizeTopRight,
        Shape::frameResizeBottomLeft,
        Shape::frameResizeBottomRight,
    };
    return shapes;
}

Qt::CursorShape Cursors::qtShape(Shape shape)
{
    switch (shape) {
    case Shape::arrow: return Qt::ArrowCursor;
    case Shape::crosshair: return Qt::CrossCursor;
    case Shape::pointingHand: return Qt::PointingHandCursor;
    case Shape::openHand: return Qt::OpenHandCursor;
    case Shape::closedHand: return Qt::ClosedHandCursor;
    case Shape::iBeam: return Qt::IBeamCursor;
    case Shape::resizeLeftRight:
    case Shape::frameResizeLeft:
    case Shape::frameResizeRight: return Qt::SizeHorCursor;
    case Shape::resizeUpDown:
    case Shape::frameResizeTop:
    case Shape::frameResizeBottom: return Qt::SizeVerCursor;
    case Shape::frameResizeTopLeft:
    case Shape::frameResizeBottomRight: return Qt::SizeFDiagCursor;
    case Shape::frameResizeTopRight:
    case Shape::frameResizeBottomLeft: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

std::optional<Cursors::Shape> Cursors::fromQt(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::ArrowCursor: return Shape::arrow;
    case Qt::CrossCursor: return Shape::crosshair;
    case Qt::PointingHandCursor: return Shape::pointingHand;
    case Qt::OpenHandCursor: return Shape::openHand;
    case Qt::ClosedHandCursor: return Shape::closedHand;
    case Qt::IBeamCursor: return Shape::iBeam;
    case Qt::SizeHorCursor: return Shape::resizeLeftRight;
    case Qt::SizeVerCursor: return Shape::resizeUpDown;
    case Qt::SizeFDiagCursor: return Shape::frameResizeTopLeft;
    case Qt::SizeBDiagCursor: return Shape::frameResizeTopRight;
    default: return std::nullopt;
    }
}
