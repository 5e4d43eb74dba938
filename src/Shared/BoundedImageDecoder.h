#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Decodes images without trusting what a file declares: the header is read first, and an image
// whose full-size bitmap would have more than maxPixels pixels is refused before any pixel is
// decoded. The result stands upright (the stored orientation is applied). No shared state; any
// thread.
namespace BoundedImageDecoder {

inline constexpr qint64 maxPixels = 100'000'000;

// The image with its longest side at most `maxPixelSize` (0: full size; never enlarged). JPEG and
// PNG are decoded directly at that size (their full-size bitmap is never made), other formats at
// full size and then scaled smoothly. The format is decided from the content. Absent for
// unreadable data and refused images.
std::optional<QImage> decode(const QByteArray& data, int maxPixelSize = 0);
std::optional<QImage> decodeFile(const QString& path, int maxPixelSize = 0);

// The upright pixel size that the header of the image file at `path` declares, read without
// decoding a pixel; absent for an unreadable file and for an image over the pixel bound.
std::optional<QSize> imageSize(const QString& path);

}  // namespace BoundedImageDecoder
