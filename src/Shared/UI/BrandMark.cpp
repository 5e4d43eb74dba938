#include "Shared/UI/BrandMark.h"

#include "Shared/Localization.h"

#include <QPainter>

namespace {

constexpr double brandCenter = 9;
constexpr double brandHalf = 2.25;
constexpr double brandLoop = 2.25;
constexpr double brandRadius = 1.5;
constexpr double brandStroke = 1.5;
// How far along the loop's side the leaf's control points sit.
constexpr double leafBend = 0.9;

// The glyph's lines from its parameters (it is symmetric: one centre value serves both
// coordinates): the central square spans a to b, loops of side `side`, the whole from o1 to o2.
struct BrandGeometry {
    double a, b, side, o1, o2;
    BrandGeometry(double c, double h, double loop)
        : a(c - h), b(c + h), side(2 * loop), o1(c - (h + 2 * loop)), o2(c + (h + 2 * loop))
    {
    }
};

// A rounded corner at `k` from the current point to `q`: a cubic curve with both control points
// on the corner.
void roundedCorner(QPainterPath& path, QPointF k, QPointF q) { path.cubicTo(k, k, q); }

// From the top-right corner of the central square out to the tip and back.
void appendLeaf(QPainterPath& path, const BrandGeometry& g)
{
    const QPointF out(g.b + leafBend * g.side, g.a - (1 - leafBend) * g.side);
    const QPointF back(g.b + (1 - leafBend) * g.side, g.a - leafBend * g.side);
    path.cubicTo(out, out, QPointF(g.o2, g.o1));
    path.cubicTo(back, back, QPointF(g.b, g.a));
}

}  // namespace

QPainterPath BrandMark::commandPath(QPointF center, double h, double loop, double r)
{
    const BrandGeometry g(center.x(), h, loop);
    const auto [a, b, side, o1, o2] = g;

    QPainterPath path;
    path.moveTo(a, a);
    // Top-left loop.
    path.lineTo(a, o1 + r);
    roundedCorner(path, {a, o1}, {a - r, o1});
    path.lineTo(o1 + r, o1);
    roundedCorner(path, {o1, o1}, {o1, o1 + r});
    path.lineTo(o1, a - r);
    roundedCorner(path, {o1, a}, {o1 + r, a});
    // Top edge of the central square, then the leaf in place of the top-right loop.
    path.lineTo(b, a);
    appendLeaf(path, g);
    // Bottom-right loop.
    path.lineTo(b, o2 - r);
    roundedCorner(path, {b, o2}, {b + r, o2});
    path.lineTo(o2 - r, o2);
    roundedCorner(path, {o2, o2}, {o2, o2 - r});
    path.lineTo(o2, b + r);
    roundedCorner(path, {o2, b}, {o2 - r, b});
    // Bottom edge, then the bottom-left loop.
    path.lineTo(o1 + r, b);
    roundedCorner(path, {o1, b}, {o1, b + r});
    path.lineTo(o1, o2 - r);
    roundedCorner(path, {o1, o2}, {o1 + r, o2});
    path.lineTo(a - r, o2);
    roundedCorner(path, {a, o2}, {a, o2 - r});
    path.closeSubpath();
    return path;
}

QPainterPath BrandMark::leafPath(QPointF center, double h, double loop)
{
    const BrandGeometry g(center.x(), h, loop);
    QPainterPath path;
    path.moveTo(g.b, g.a);
    appendLeaf(path, g);
    path.closeSubpath();
    return path;
}

void BrandMark::drawMenuBar(QPainter& painter, bool needsAttention)
{
    const QPointF center(brandCenter, brandCenter);
    const QPainterPath outline = commandPath(center, brandHalf, brandLoop, brandRadius);
    const QPainterPath leaf = leafPath(center, brandHalf, brandLoop);
    QPen pen(Qt::black, brandStroke);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.save();
    if (needsAttention) {
        // A hole of diameter 9 centred on (15, 15): the dot's square grown by 1.5 on every side.
        QPainterPath clip;
        clip.setFillRule(Qt::OddEvenFill);
        clip.addRect(0, 0, 18, 18);
        clip.addEllipse(10.5, 10.5, 9, 9);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.strokePath(outline, pen);
    painter.fillPath(leaf, Qt::black);
    painter.restore();

    if (needsAttention) {
        QPainterPath dot;
        dot.addEllipse(12, 12, 6, 6);
        painter.fillPath(dot, Qt::black);
    }
}

QImage BrandMark::makeMenuBarCGImage(bool needsAttention)
{
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(2, 2);
    drawMenuBar(painter, needsAttention);
    return image;
}

StatusImage BrandMark::makeMenuBarImage(const QImage& cgImage, bool needsAttention)
{
    StatusImage result;
    result.image = cgImage.isNull() ? makeMenuBarCGImage(needsAttention) : cgImage;
    result.image.setDevicePixelRatio(2);
    result.isTemplate = true;
    result.accessibilityDescription = L("Tovrane");
    return result;
}

const QImage& BrandMark::normalMenuBarCGImage()
{
    static const QImage image = makeMenuBarCGImage(false);
    return image;
}

const QImage& BrandMark::attentionMenuBarCGImage()
{
    static const QImage image = makeMenuBarCGImage(true);
    return image;
}

const StatusImage& BrandMark::normalMenuBarImage()
{
    static const StatusImage image = makeMenuBarImage(normalMenuBarCGImage(), false);
    return image;
}

const StatusImage& BrandMark::attentionMenuBarImage()
{
    static const StatusImage image = makeMenuBarImage(attentionMenuBarCGImage(), true);
    return image;
}
