#pragma once

#include "Base/Geometry.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The system's pointer shapes as pictures, and hiding the system pointer. The capture canvas draws
// a keyboard-moved pointer itself and needs the picture of the shape it would show. Main thread.
class Cursors {
public:
    // The installed host's, as Host::current().cursors() is, for code that uses this facility only.
    static Cursors& current();

    // The shapes the capture canvas shows. The frame-resize shapes name the frame position they
    // resize and point both ways (inward and outward).
    enum class Shape {
        arrow,
        crosshair,
        pointingHand,
        openHand,
        closedHand,
        iBeam,
        resizeLeftRight,
        resizeUpDown,
        frameResizeLeft,
        frameResizeRight,
        frameResizeTop,
        frameResizeBottom,
        frameResizeTopLeft,
        frameResizeTopRight,
        frameResizeBottomLeft,
        frameResizeBottomRight,
    };
    static const std::vector<Shape>& allShapes();

    // One bitmap of a shape and its size in pixels.
    struct Representation {
        QImage bitmap;
        QSize pixelSize;
    };
    // A shape's picture: its bitmaps (any order), its size in points and its hot spot in points
    // from the top-left corner.
    struct Image {
        std::vector<Representation> representations;
        Size size;
        Point hotSpot;
    };

    virtual ~Cursors();

    // The picture of `shape`, or none when the system has no picture for it.
    virtual std::optional<Image> image(Shape shape) const = 0;

    // Hides the system pointer until as many `unhide()` calls as `hide()` calls were made.
    virtual void hide() = 0;
    virtual void unhide() = 0;
    virtual bool isHidden() const = 0;

    // The Qt shape a widget shows for `shape`.
    static Qt::CursorShape qtShape(Shape shape);
    // The shape for a Qt shape the canvas chose (the frame-resize shapes come back as the plain
    // resize and diagonal shapes); none for a shape this facility does not draw.
    static std::optional<Shape> fromQt(Qt::CursorShape shape);
};
