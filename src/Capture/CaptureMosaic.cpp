#include "Capture/CaptureMosaic.h"

#include "Capture/CaptureCache.h"
#include "Capture/CaptureImage.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace {

std::atomic<int> mosaicTilesMade{0};

CaptureCache<QImage>& mosaicCache()
{
    static CaptureCache<QImage> cache(64);
    return cache;
}

// One pass of a separable blur over four float channels per pixel, along rows (`horizontal`) or
// columns, with the pixels beyond the edge repeating the edge pixel.
void blurPass(const std::vector<float>& in, std::vector<float>& out, int width, int height, const std::vector<float>& kernel,
              int radius, bool horizontal)
{
    const int along = horizontal ? width : height;
    const int across = horizontal ? height : width;
    std::vector<float> line(std::size_t(along + 2 * radius) * 4);
    for (int a = 0; a < across; ++a) {
        // The line with its clamped margins, so that the inner loop needs no bounds checks.
        for (int i = -radius; i < along + radius; ++i) {
            const int c = std::clamp(i, 0, along - 1);
            const std::size_t src = horizontal ? (std::size_t(a) * std::size_t(width) + std::size_t(c)) * 4
                                               : (std::size_t(c) * std::size_t(width) + std::size_t(a)) * 4;
            std::copy_n(&in[src], 4, &line[std::size_t(i + radius) * 4]);
        }
        for (int i = 0; i < along; ++i) {
            float sum[4] = {0, 0, 0, 0};
            const float* p = &line[std::size_t(i) * 4];
            for (std::size_t k = 0; k < kernel.size(); ++k, p += 4) {
                const float w = kernel[k];
                sum[0] += p[0] * w;
                sum[1] += p[1] * w;
                sum[2] += p[2] * w;
                sum[3] += p[3] * w;
            }
            const std::size_t dst = horizontal ? (std::size_t(a) * std::size_t(width) + std::size_t(i)) * 4
                                               : (std::size_t(i) * std::size_t(width) + std::size_t(a)) * 4;
            std::copy_n(sum, 4, &out[dst]);
        }
    }
}

}  // namespace

namespace CaptureMosaic {

QImage gaussianBlur(const QImage& image, double sigma)
{
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    if (source.isNull() || width == 0 || height == 0 || !(sigma > 0)) return source;
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k) {
        const double w = std::exp(-double(k) * k / (2 * sigma * sigma));
        kernel[std::size_t(k + radius)] = float(w);
        total += w;
    }
    for (float& w : kernel) w = float(w / total);

    std::vector<float> a(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float* p = &a[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            p[0] = float(qRed(row[x]));
            p[1] = float(qGreen(row[x]));
            p[2] = float(qBlue(row[x]));
            p[3] = float(qAlpha(row[x]));
        }
    }
    std::vector<float> b(a.size());
    blurPass(a, b, width, height, kernel, radius, true);
    blurPass(b, a, width, height, kernel, radius, false);

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float* p = &a[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int alpha = channel(p[3]);
            row[x] = qRgba(std::min(channel(p[0]), alpha), std::min(channel(p[1]), alpha), std::min(channel(p[2]), alpha), alpha);
        }
    }
    return result;
}

std::optional<Tile> mosaicTileImage(const CaptureImage& backdrop, const Rect& rect, AnnotationMosaicStyle style)
{
    const Rect pr = backdrop.pixelRect(rect);
    if (pr.isEmpty()) return std::nullopt;
    const double pixelWidth = backdrop.image.width();
    const double pixelHeight = backdrop.image.height();
    const Rect drawRect(pr.minX() * backdrop.size.width / pixelWidth,
                        (pixelHeight - pr.maxY()) * backdrop.size.height / pixelHeight,
                        pr.width() * backdrop.size.width / pixelWidth, pr.height() * backdrop.size.height / pixelHeight);
    const bool blur = style.mode == AnnotationMosaicStyle::Mode::blur;
    const int level = style.level.rawValue();
    // The photo's own identity, never the address of an object that a later photo may reuse.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(backdrop.imageID())
                            .arg(qint64(pr.minX()))
                            .arg(qint64(pr.minY()))
                            .arg(qint64(pr.width()))
                            .arg(qint64(pr.height()))
                            .arg(blur ? QStringLiteral("b") : QStringLiteral("p"))
                            .arg(level);
    if (const std::optional<QImage> cached = mosaicCache().object(key)) return Tile{*cached, drawRect};

    const QImage crop = backdrop.image.copy(QRect(int(pr.minX()), int(pr.minY()), int(pr.width()), int(pr.height())))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (crop.isNull()) return std::nullopt;
    const double s = std::max(pixelWidth / std::max(backdrop.size.width, 1.0), 1.0);
    QImage tile;
    if (!blur) {
        const int block = std::max(int(std::lround(s * level)), 2);
        const int tw = std::max((crop.width() + block - 1) / block, 1);
        const int th = std::max((crop.height() + block - 1) / block, 1);
        tile = crop.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        const double f = std::min(240.0 / std::max(crop.width(), crop.height()), 1.0);
        const int bw = std::max(int(std::lround(crop.width() * f)), 2);
        const int bh = std::max(int(std::lround(crop.height() * f)), 2);
        const QImage reduced = crop.scaled(bw, bh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (reduced.isNull()) return std::nullopt;
        tile = gaussianBlur(reduced, std::max(s * level * f * 0.75, 1.5));
    }
    if (tile.isNull()) return std::nullopt;
    ++mosaicTilesMade;
    mosaicCache().setObject(key, tile);
    return Tile{tile, drawRect};
}

void drawMosaic(QPainter& painter, const CaptureMark& mark, const CaptureImage* backdrop)
{
    const Rect area = mark.markRect();
    if (area.isEmpty()) return;
    painter.save();
    painter.setClipRect(area.toQRectF(), Qt::IntersectClip);
    const std::optional<Tile> tile = backdrop ? mosaicTileImage(*backdrop, area, mark.mosaicStyle) : std::nullopt;
    if (tile) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, mark.mosaicStyle.mode == AnnotationMosaicStyle::Mode::blur);
        // Images are drawn with rows downwards: flip locally around the draw rectangle.
        painter.translate(tile->drawRect.minX(), tile->drawRect.maxY());
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, tile->drawRect.width(), tile->drawRect.height()), tile->image);
    } else {
        painter.fillRect(area.toQRectF(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.9f));
    }
    painter.restore();
}

void drawSpotlights(const std::vector<CaptureMark>& marks, const Rect& within, QPainter& painter)
{
    const CaptureMark* last = nullptr;
    QPainterPath holes;
    for (const CaptureMark& mark : marks) {
        if (mark.kind != CaptureMark::Kind::spotlight) continue;
        last = &mark;
        const Rect hole = mark.bounds().intersection(within);
        if (hole.isNull() || hole.isEmpty()) continue;
        const double radius = std::min(std::min(hole.width(), hole.height()) / 4, 6.0);
        holes.addRoundedRect(hole.toQRectF(), radius, radius);
    }
    if (!last) return;
    const float opacity = float(last->spotlightStyle.shade.rawValue()) / 100;
    painter.save();
    QPainterPath veil;
    veil.setFillRule(Qt::OddEvenFill);
    veil.addRect(within.insetBy(-1, -1).toQRectF());
    veil.addPath(holes);
    veil.setFillRule(Qt::OddEvenFill);
    painter.fillPath(veil, QColor::fromRgbF(0, 0, 0, opacity));
    painter.strokePath(holes, QPen(QColor::fromRgbF(1, 1, 1, 0.45f), 1));
    painter.restore();
}

int tileCreationCount() { return mosaicTilesMade.load(); }

}  // namespace CaptureMosaic
