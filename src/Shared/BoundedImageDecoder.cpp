#include "Shared/BoundedImageDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <mutex>

namespace BoundedImageDecoder {

namespace {

// Qt's reader refuses bitmaps over its own allocation limit (128 MB by default), which would turn
// away an ordinary 8K screenshot; it is raised once to what the pixel bound allows at 8 bytes each.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(maxPixels * 8 / (1024 * 1024)) + 1); });
}

std::optional<QImage> decodeFrom(QIODevice& device, int maxPixelSize)
{
    raiseAllocationLimit();
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || qint64(stored.width()) * stored.height() > maxPixels) return std::nullopt;

    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    QSize target = upright;
    if (maxPixelSize > 0 && std::max(upright.width(), upright.height()) > maxPixelSize)
        target = upright.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    const bool scaledByReader = target != upright && reader.format() == "jpeg";
    // The reader scales the stored image, before turning it.
    if (scaledByReader) reader.setScaledSize(turned ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (!scaledByReader && image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

std::optional<QImage> decode(const QByteArray& data, int maxPixelSize)
{
    if (data.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeFrom(buffer, maxPixelSize);
}

std::optional<QImage> decodeFile(const QString& path, int maxPixelSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeFrom(file, maxPixelSize);
}

} // namespace BoundedImageDecoder
