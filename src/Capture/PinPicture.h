#pragma once

#include "Base/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class Pasteboard;

// A picture pinned on the screen: its PNG, the decoded image and its pixel size. Both pixel
// dimensions are above zero and the PNG is never empty. Copies share the image and the data.
struct PinPicture {
    enum class Transform { rotateClockwise, flipHorizontal, flipVertical };

    QByteArray png;
    QImage image;
    QSize pixels;

    // The size in points the image states (its device pixel ratio, else the PNG's resolution,
    // 72 dpi when none); the text cards of the clipboard are drawn at twice their size.
    QSizeF pointSize() const;

    // Only data whose content is PNG (its signature) and whose first image decodes, within the
    // decoder's pixel bound, to a non-zero size.
    static std::optional<PinPicture> fromPNG(const QByteArray& png);
    // None for an image with a zero dimension or empty data.
    static std::optional<PinPicture> make(QImage image, QByteArray png);

    // The pasteboard's picture: its PNG data first; else, when it names files, the first of them
    // that is a local image file (upright, re-encoded); else any other image flavour it carries.
    // Everything is decoded within the pixel bound; a named file is opened only when it is a
    // regular file, without ever waiting on it.
    static std::optional<PinPicture> read(const Pasteboard& pasteboard);

    // The first image of a file or of data, upright (its stored orientation applied), at full size.
    static std::optional<QImage> orientedImage(const QString& path);
    static std::optional<QImage> orientedImage(const QByteArray& data);

    // The picture turned or mirrored, re-encoded as PNG; none when drawing or encoding fails.
    std::optional<PinPicture> transformed(Transform transform) const;
};

// Where a new pin opens near the pointer.
namespace PinGeometry {

// The frame of a picture of `size` points near `near` on the visible frame (the window system's
// bottom-left coordinates): scaled down to fit (never enlarged), whole points, its top-left corner
// 12 points right of and below the pointer, moved left or down to stay on the visible frame but
// never past its left or bottom edge.
Rect fit(Size size, Point near, const Rect& visibleFrame);

// A length rounded to whole points, halves away from zero.
double roundPoints(double value);

}  // namespace PinGeometry
