#include "Capture/PinPicture.h"

#include "Capture/CaptureImage.h"
#include "Platform/Pasteboard.h"
#include "Shared/BoundedImageDecoder.h"

#include <QColorSpace>
#include <QPainter>
#include <QStringList>
#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The most bytes a pasteboard flavour may bring in for a picture.
constexpr qsizetype pinPictureMaxBytes = qsizetype(256) * 1024 * 1024;

// Image flavours other than PNG that a pasteboard may offer, most common first.
const QStringList& pinImageFlavours()
{
    static const QStringList list{PasteboardType::tiff,
                                  PasteboardType::gif,
                                  QStringLiteral("public.jpeg"),
                                  QStringLiteral("com.microsoft.bmp"),
                                  QStringLiteral("org.webmproject.webp"),
                                  QStringLiteral("public.heic"),
                                  QStringLiteral("public.image")};
    return list;
}

std::optional<PinPicture> pinPictureEncoded(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    std::optional<QByteArray> png = CaptureImage::pngData(image);
    if (!png) return std::nullopt;
    return PinPicture::make(image, std::move(*png));
}

bool pinImageIsExtendedRange(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied: return true;
    default: return false;
    }
}

}  // namespace

QSizeF PinPicture::pointSize() const
{
    if (image.devicePixelRatio() > 1) return QSizeF(pixels) / image.devicePixelRatio();
    const double dpi = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72;
    const double scale = dpi > 0 && std::abs(dpi - 72) > 0.5 ? 72 / dpi : 1;
    return QSizeF(pixels) * scale;
}

std::optional<PinPicture> PinPicture::fromPNG(const QByteArray& png)
{
    static const QByteArray signature = QByteArray::fromHex("89504e470d0a1a0a");
    if (!png.startsWith(signature)) return std::nullopt;
    std::optional<QImage> image = BoundedImageDecoder::decode(png);
    if (!image || image->isNull()) return std::nullopt;
    return make(std::move(*image), png);
}

std::optional<PinPicture> PinPicture::make(QImage image, QByteArray png)
{
    if (image.width() < 1 || image.height() < 1 || png.isEmpty()) return std::nullopt;
    PinPicture picture;
    picture.pixels = image.size();
    picture.image = std::move(image);
    picture.png = std::move(png);
    return picture;
}

std::optional<QImage> PinPicture::orientedImage(const QString& path) { return BoundedImageDecoder::decodeFile(path); }

std::optional<QImage> PinPicture::orientedImage(const QByteArray& data) { return BoundedImageDecoder::decode(data); }

std::optional<PinPicture> PinPicture::read(const Pasteboard& pasteboard)
{
    const QStringList types = pasteboard.types();
    if (types.contains(PasteboardType::png)) {
        const Pasteboard::BoundedData png = pasteboard.boundedData(PasteboardType::png, pinPictureMaxBytes);
        if (png.data)
            if (std::optional<PinPicture> picture = fromPNG(*png.data)) return picture;
    }
    if (types.contains(PasteboardType::fileURL)) {
        // Only local files whose content is an image count; the first of them is the picture.
        for (const QUrl& url : pasteboard.fileURLs()) {
            if (!url.isLocalFile()) continue;
            const QString path = url.toLocalFile();
            // The header alone tells whether the file is an image within the bound; a FIFO or a
            // device is refused here without waiting.
            if (!BoundedImageDecoder::imageSize(path)) continue;
            std::optional<QImage> upright = orientedImage(path);
            return upright ? pinPictureEncoded(*upright) : std::nullopt;
        }
        return std::nullopt;
    }
    for (const QString& type : pinImageFlavours()) {
        if (!types.contains(type)) continue;
        const Pasteboard::BoundedData data = pasteboard.boundedData(type, pinPictureMaxBytes);
        if (!data.data) continue;
        if (std::optional<QImage> image = orientedImage(*data.data)) return pinPictureEncoded(*image);
    }
    return std::nullopt;
}

std::optional<PinPicture> PinPicture::transformed(Transform transform) const
{
    if (image.isNull()) return std::nullopt;
    QImage source = image;
    // The image's own colour space, unless it holds extended-range values, which go to Display P3.
    if (pinImageIsExtendedRange(source)) {
        const QColorSpace p3(QColorSpace::DisplayP3);
        if (source.colorSpace().isValid() && p3.isValid())
            source.convertToColorSpace(p3);
        else
            source.setColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull()) return std::nullopt;
    const int w = source.width();
    const int h = source.height();
    QImage canvas(transform == Transform::rotateClockwise ? QSize(h, w) : QSize(w, h), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return std::nullopt;
    canvas.setColorSpace(source.colorSpace());
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        switch (transform) {
        case Transform::rotateClockwise:
            painter.translate(h, 0);
            painter.rotate(90);
            break;
        case Transform::flipHorizontal:
            painter.translate(w, 0);
            painter.scale(-1, 1);
            break;
        case Transform::flipVertical:
            painter.translate(0, h);
            painter.scale(1, -1);
            break;
        }
        painter.drawImage(QPointF(0, 0), source);
    }
    return pinPictureEncoded(canvas);
}

double PinGeometry::roundPoints(double value) { return std::round(value); }

Rect PinGeometry::fit(Size size, Point near, const Rect& visible)
{
    const double w = size.width;
    const double h = size.height;
    double s = 1;
    if (w > 0) s = std::min(s, visible.width() / w);
    if (h > 0) s = std::min(s, visible.height() / h);
    const double width = std::max(1.0, roundPoints(w * s));
    const double height = std::max(1.0, roundPoints(h * s));
    const double x = std::max(visible.minX(), std::min(visible.maxX() - width, near.x + 12));
    const double y = std::max(visible.minY(), std::min(visible.maxY() - height, near.y - height - 12));
    return Rect(x, y, width, height);
}
