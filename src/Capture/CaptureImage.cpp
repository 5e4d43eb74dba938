#include "Capture/CaptureImage.h"

#include "Capture/CaptureMosaic.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pixelSnap = 0.0000001;

// A value within the snap distance of a whole number becomes that number (halves away from zero);
// others go down (a leading edge) or up (a trailing edge).
double snapEdge(double value, bool leading)
{
    const double whole = std::round(value);
    if (std::abs(value - whole) < pixelSnap) return whole;
    return leading ? std::floor(value) : std::ceil(value);
}

}  // namespace

Rect CaptureImage::pixelRect(const Rect& points) const
{
    const Rect r = points.standardized().intersection(Rect(0, 0, size.width, size.height));
    if (r.isNull() || r.isEmpty() || size.width <= 0 || size.height <= 0) return Rect::zero();
    const double sx = image.width() / size.width;
    const double sy = image.height() / size.height;
    const double x0 = snapEdge(r.minX() * sx, true);
    const double y0 = snapEdge((size.height - r.maxY()) * sy, true);
    const double x1 = snapEdge(r.maxX() * sx, false);
    const double y1 = snapEdge((size.height - r.minY()) * sy, false);
    const Rect pixels = Rect(x0, y0, x1 - x0, y1 - y0).intersection(Rect(0, 0, image.width(), image.height()));
    return pixels.isNull() ? Rect::zero() : pixels;
}

std::optional<Point> CaptureImage::pixel(Point at) const
{
    if (!(at.x >= 0 && at.x < size.width && at.y >= 0 && at.y <= size.height)) return std::nullopt;
    const double sx = image.width() / size.width;
    const double sy = image.height() / size.height;
    const double column = std::min(std::floor(at.x * sx), double(image.width() - 1));
    const double row = std::min(std::floor((size.height - at.y) * sy), double(image.height() - 1));
    return Point{column, row};
}

Point CaptureImage::nudgedPointer(Point point, int dx, int dy) const
{
    const Point clamped{std::clamp(point.x, 0.0, std::nextafter(size.width, 0.0)), std::clamp(point.y, 0.0, size.height)};
    const Point start = pixel(clamped).value_or(Point{0, 0});
    const double w = image.width();
    const double h = image.height();
    const double column = std::clamp(start.x + dx, 0.0, w - 1);
    const double row = std::clamp(start.y - dy, 0.0, h - 1);
    return {(column + 0.5) * size.width / w, (h - row - 0.5) * size.height / h};
}

std::optional<QImage> CaptureImage::render(const Rect& selection, const std::vector<CaptureMark>& marks,
                                           const std::optional<CapturePolygon>& polygon) const
{
    const Rect pr = pixelRect(selection);
    if (pr.isEmpty()) return std::nullopt;
    const QRect cut(int(pr.minX()), int(pr.minY()), int(pr.width()), int(pr.height()));
    if (!image.rect().contains(cut)) return std::nullopt;
    if (marks.empty() && !polygon) {
        QImage crop = image.copy(cut);
        if (crop.isNull()) return std::nullopt;
        return crop;
    }

    QImage out(cut.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    // Qt's colour spaces are all RGB spaces without extended range; a photo without one gets Display P3.
    const QColorSpace own = image.colorSpace();
    QColorSpace space = own.isValid() ? own : QColorSpace(QColorSpace::DisplayP3);
    if (!space.isValid()) space = QColorSpace(QColorSpace::SRgb);
    out.setColorSpace(space);

    // The cut of the photo, pixel for pixel, covers the whole image (no copy of the crop is made).
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), image, cut);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Photo points onto the crop's pixels: scaled, flipped, and moved by the cut's corner.
    const double sx = image.width() / size.width;
    const double sy = image.height() / size.height;
    painter.setTransform(QTransform(sx, 0, 0, -sy, -pr.minX(), size.height * sy - pr.minY()));
    const Rect drawRect(pr.minX() / sx, (image.height() - pr.maxY()) / sy, pr.width() / sx, pr.height() / sy);

    CaptureMosaic::drawSpotlights(marks, drawRect, painter);
    for (const CaptureMark& mark : marks)
        if (mark.kind != CaptureMark::Kind::spotlight) mark.draw(painter, this);

    if (polygon) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(drawRect.insetBy(-1, -1).toQRectF());
        path.addPath(polygon->path());
        path.setFillRule(Qt::OddEvenFill);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(path, Qt::white);
    }
    painter.end();
    return out;
}

std::optional<QByteArray> CaptureImage::pngData(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return std::nullopt;
    return data;
}
