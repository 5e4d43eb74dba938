#include "ClipboardStore/ClipboardImage.h"

#include "Shared/BoundedImageDecoder.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <cstdint>

namespace ClipboardImage {

namespace {

// A reader of data in memory that decides the format from the bytes alone.
struct ContentReader {
    explicit ContentReader(const QByteArray& data)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(false);
    }
    QBuffer buffer;
    QImageReader reader;
};

struct Resolution {
    double x = 0;
    double y = 0;
};

std::uint32_t readNumber(const QByteArray& data, qsizetype at, int bytes, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint32_t byte = std::uint8_t(data[at + i]);
        value |= bigEndian ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
    }
    return value;
}

// The resolution a TIFF's first directory states in dots per inch, absent when it states none.
// (Qt's reader reports a made-up 96 dpi for a TIFF without resolution tags.)
std::optional<Resolution> tiffResolution(const QByteArray& data)
{
    if (data.size() < 8) return std::nullopt;
    const bool bigEndian = data.startsWith("MM");
    if (!bigEndian && !data.startsWith("II")) return std::nullopt;
    const qsizetype directory = readNumber(data, 4, 4, bigEndian);
    if (directory < 8 || directory + 2 > data.size()) return std::nullopt;
    const qsizetype count = readNumber(data, directory, 2, bigEndian);
    if (directory + 2 + count * 12 > data.size()) return std::nullopt;
    std::optional<double> x, y;
    int unit = 2;  // inches unless the file says otherwise
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = directory + 2 + i * 12;
        const std::uint32_t tag = readNumber(data, entry, 2, bigEndian);
        const std::uint32_t type = readNumber(data, entry + 2, 2, bigEndian);
        if (tag == 296 && type == 3) unit = int(readNumber(data, entry + 8, 2, bigEndian));
        if ((tag == 282 || tag == 283) && type == 5) {
            const qsizetype at = readNumber(data, entry + 8, 4, bigEndian);
            if (at < 0 || at + 8 > data.size()) continue;
            const std::uint32_t denominator = readNumber(data, at + 4, 4, bigEndian);
            if (denominator == 0) continue;
            const double value = double(readNumber(data, at, 4, bigEndian)) / denominator;
            (tag == 282 ? x : y) = value;
        }
    }
    if (!x || !y || unit == 1) return std::nullopt;
    const double perInch = unit == 3 ? 2.54 : 1.0;
    return Resolution{*x * perInch, *y * perInch};
}

bool isSeventyTwo(double dpi) { return std::abs(dpi - 72.0) < 0.5; }

// The PNG without its physical-size chunk.
QByteArray withoutPhysicalSize(const QByteArray& png)
{
    QByteArray out = png.left(8);
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const qsizetype length = readNumber(png, at, 4, true);
        const qsizetype chunk = 12 + length;
        if (at + chunk > png.size()) return png;
        if (png.mid(at + 4, 4) != "pHYs") out += png.mid(at, chunk);
        at += chunk;
    }
    return out;
}

}  // namespace

bool isAnimatedGIF(const QByteArray& data)
{
    if (data.isEmpty()) return false;
    ContentReader content(data);
    QImageReader& reader = content.reader;
    if (reader.format() != "gif") return false;
    return reader.imageCount() > 1;
}

std::optional<Size> size(const QByteArray& data)
{
    if (data.isEmpty()) return std::nullopt;
    ContentReader content(data);
    QImageReader& reader = content.reader;
    if (!reader.canRead()) return std::nullopt;
    QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
    // A stored orientation that includes a quarter turn shows the image the other way round.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) stored.transpose();
    return Size{double(stored.width()), double(stored.height())};
}

std::optional<QByteArray> png(const QByteArray& data)
{
    if (data.isEmpty()) return std::nullopt;
    const QByteArray format = ContentReader(data).reader.format();
    // PNG cannot state an orientation here: the decoder applies it to the pixels.
    auto decoded = BoundedImageDecoder::decode(data);
    if (!decoded) return std::nullopt;
    QImage image = std::move(*decoded);

    std::optional<Resolution> resolution;
    if (format == "tiff") {
        resolution = tiffResolution(data);
    } else {
        // Other readers leave a fresh image's resolution where the file states none.
        const QImage fresh(1, 1, QImage::Format_RGB32);
        if (image.dotsPerMeterX() != fresh.dotsPerMeterX() || image.dotsPerMeterY() != fresh.dotsPerMeterY())
            resolution = Resolution{image.dotsPerMeterX() * 0.0254, image.dotsPerMeterY() * 0.0254};
    }
    const bool carried = resolution && resolution->x > 0 && resolution->y > 0
                         && !(isSeventyTwo(resolution->x) && isSeventyTwo(resolution->y));
    if (carried) {
        image.setDotsPerMeterX(qRound(resolution->x / 0.0254));
        image.setDotsPerMeterY(qRound(resolution->y / 0.0254));
    }

    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(image)) return std::nullopt;
    return carried ? out : withoutPhysicalSize(out);
}

BoundedFile::Contents readFile(const QString& path) { return BoundedFile::read(path, fileReadLimit); }

}  // namespace ClipboardImage
