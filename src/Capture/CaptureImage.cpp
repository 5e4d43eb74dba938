#include "Capture/CaptureImage.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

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

QPointF toQt(Point p) { return {p.x, p.y}; }

// Rectangles, ellipses and lines between their two points, in their stroke; other kinds are not
// drawn yet.
void drawMark(QPainter& painter, const CaptureMark& mark)
{
    QPen pen(mark.stroke.color.color(), mark.stroke.width.lineWidth());
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(toQt(mark.start), toQt(mark.end)).normalized();
    switch (mark.kind.value()) {
    case CaptureMark::Kind::rectangle: painter.drawRect(box); break;
    case CaptureMark::Kind::ellipse: painter.drawEllipse(box); break;
    case CaptureMark::Kind::line: painter.drawLine(toQt(mark.start), toQt(mark.end)); break;
    default: break;
    }
}

} // namespace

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

std::optional<QImage> CaptureImage::render(const Rect& selection, const std::vector<CaptureMark>& marks,
                                           const std::optional<CapturePolygon>& polygon) const
{
    const Rect pr = pixelRect(selection);
    if (pr.isEmpty()) return std::nullopt;
    const QRect cut(int(pr.minX()), int(pr.minY()), int(pr.width()), int(pr.height()));
    QImage crop = image.copy(cut);
    if (crop.isNull()) return std::nullopt;
    if (marks.empty() && !polygon) return crop;

    QImage out(crop.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(0, 0), crop);

    // Photo points onto the crop's pixels: scaled, flipped, and moved by the cut's corner.
    const double sx = image.width() / size.width;
    const double sy = image.height() / size.height;
    painter.setTransform(QTransform(sx, 0, 0, -sy, -pr.minX(), size.height * sy - pr.minY()));
    for (const CaptureMark& mark : marks) drawMark(painter, mark);

    if (polygon) {
        const Rect drawRect(pr.minX() / sx, (image.height() - pr.maxY()) / sy, pr.width() / sx, pr.height() / sy);
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(drawRect.insetBy(-1, -1).toQRectF());
        path.addPath(polygon->path());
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
