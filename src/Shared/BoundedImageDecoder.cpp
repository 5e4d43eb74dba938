#include "Shared/BoundedImageDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedImageDecoder {

namespace {

// Qt's reader refuses bitmaps over its own allocation limit (128 MB by default), which would turn
// away an ordinary 8K screenshot; it is raised once to what the pixel bound allows at 8 bytes each.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(maxPixels * 8 / (1024 * 1024)) + 1); });
}

// Whether a GIF's logical screen (bytes 6…9, little-endian) is over the bound. Qt's GIF reader
// answers the size of the frames, but allocates every frame at the size of the screen.
bool gifScreenTooLarge(QIODevice& device)
{
    const QByteArray head = device.peek(10);
    if (head.size() < 10 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a"))) return false;
    const qint64 width = quint8(head[6]) | (quint8(head[7]) << 8);
    const qint64 height = quint8(head[8]) | (quint8(head[9]) << 8);
    return width * height > maxPixels;
}

// The upright size the reader will decode, or absent when it is unreadable or over the bound.
std::optional<QSize> checkedSize(QIODevice& device, QImageReader& reader)
{
    if (gifScreenTooLarge(device)) return std::nullopt;
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || qint64(stored.width()) * stored.height() > maxPixels) return std::nullopt;
    return stored;
}

std::optional<QImage> decodeFrom(QIODevice& device, int maxPixelSize)
{
    raiseAllocationLimit();
    QImageReader reader(&device);
    const std::optional<QSize> checked = checkedSize(device, reader);
    if (!checked) return std::nullopt;
    const QSize stored = *checked;

    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    QSize target = upright;
    if (maxPixelSize > 0 && std::max(upright.width(), upright.height()) > maxPixelSize)
        target = upright.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    // The reader scales the stored image, before turning it. JPEG and PNG scale while they read, so
    // their full-size bitmap is never made (a 10000 × 10000 PNG would take 400 MB); other formats
    // are read at full size and scaled by the reader.
    if (target != upright) reader.setScaledSize(turned ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Opens a regular file for reading without waiting: a FIFO or a device in an image's place (or a
// link to one) is refused instead of blocking the reading thread.
bool openRegularFile(QFile& file, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat status { };
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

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
    QFile file;
    if (!openRegularFile(file, path)) return std::nullopt;
    return decodeFrom(file, maxPixelSize);
}

std::optional<QSize> imageSize(const QString& path)
{
    raiseAllocationLimit();
    QFile file;
    if (!openRegularFile(file, path)) return std::nullopt;
    QImageReader reader(&file);
    const std::optional<QSize> stored = checkedSize(file, reader);
    if (!stored) return std::nullopt;
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? stored->transposed() : *stored;
}

}  // namespace BoundedImageDecoder
