#include "Clipboard/Store/ClipboardImage.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

namespace ClipboardImage {

namespace {

// A reader over `buffer` that decides the format from the bytes alone.
void prepareReader(QImageReader& reader, QBuffer& buffer)
{
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
}

} // namespace

bool isAnimatedGIF(const QByteArray& data)
{
    if (data.isEmpty()) return false;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader;
    prepareReader(reader, buffer);
    if (reader.format() != "gif") return false;
    return reader.imageCount() > 1;
}

std::optional<Size> size(const QByteArray& data)
{
    if (data.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader;
    prepareReader(reader, buffer);
    if (!reader.canRead()) return std::nullopt;
    QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
    // A stored orientation that includes a quarter turn shows the image the other way round.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) stored.transpose();
    return Size{double(stored.width()), double(stored.height())};
}

} // namespace ClipboardImage
