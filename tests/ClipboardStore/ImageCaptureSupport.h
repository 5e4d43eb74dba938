#pragma once

#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardStore.h"
#include "support/ImageFixtures.h"

#include <QColor>
#include <QImage>

// Image captures as the clipboard watcher makes them, for the tests of the background work on
// image items.
namespace image_capture_support {

// A picture of its own for each colour, as Qt's TIFF writer stores it.
inline QByteArray tiffPicture(QColor color, QSize size = QSize(48, 32))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image_fixtures::encode(image, "tiff");
}

enum class Format { png, tiff };

// A capture of PNG or TIFF data with the watcher's fingerprint ("image" or "tiff" and the bytes).
inline ClipboardCapture imageCapture(const QByteArray& data, Format format = Format::png)
{
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::image;
    (format == Format::png ? capture.png : capture.tiff) = data;
    capture.imageSize = ClipboardImage::size(data);
    const QByteArray tag = format == Format::png ? QByteArrayLiteral("image") : QByteArrayLiteral("tiff");
    capture.fingerprint = ClipboardStore::fingerprint({tag, data});
    return capture;
}

}  // namespace image_capture_support
