#include "Works/AuthorMarkArt.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace AuthorMarkArt {

namespace {

QColor artRgb(int r, int g, int b, double opacity = 1)
{
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(opacity));
}

QPointF rotated(QPointF v, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a)};
}

double angleOf(QPointF v) { return qRadiansToDegrees(std::atan2(v.y(), v.x())); }

double polylineLength(const std::vector<QPointF>& points, std::size_t count)
{
    double length = 0;
    for (std::size_t i = 1; i < std::min(count, points.size()); ++i)
        length += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    return length;
}

// A linear gradient whose lines of equal colour run parallel to the rectangle's diagonal from
// bottom-left to top-right, the last stop on the bottom-right corner.
QLinearGradient cornerGradient(const QRectF& r)
{
    const double w = r.width(), h = r.height();
    const double k = 2 * w * h / (w * w + h * h);
    return QLinearGradient(r.topLeft(), r.topLeft() + QPointF(h * k, w * k));
}

// A rectangle with continuous corners: each corner a curve that eases into the straight edges.
QPainterPath continuousRect(const QRectF& rect, double radius)
{
    const double limit = std::min(rect.width(), rect.height()) / 2 / 1.52866483;
    const double r = std::max(0.0, std::min(radius, limit));
    QPainterPath p;
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    p.moveTo(l + 1.52866483 * r, t);
    p.lineTo(rr - 1.52866483 * r, t);
    p.cubicTo(rr - 1.08849323 * r, t, rr - 0.86840689 * r, t, rr - 0.63149399 * r, t + 0.07491100 * r);
    p.cubicTo(rr - 0.37282392 * r, t + 0.16905911 * r, rr - 0.16905911 * r, t + 0.37282392 * r, rr - 0.07491100 * r,
              t + 0.63149399 * r);
    p.cubicTo(rr, t + 0.86840689 * r, rr, t + 1.08849323 * r, rr, t + 1.52866483 * r);
    p.lineTo(rr, b - 1.52866483 * r);
    p.cubicTo(rr, b - 1.08849323 * r, rr, b - 0.86840689 * r, rr - 0.07491100 * r, b - 0.63149399 * r);
    p.cubicTo(rr - 0.16905911 * r, b - 0.37282392 * r, rr - 0.37282392 * r, b - 0.16905911 * r, rr - 0.63149399 * r,
              b - 0.07491100 * r);
    p.cubicTo(rr - 0.86840689 * r, b, rr - 1.08849323 * r, b, rr - 1.52866483 * r, b);
    p.lineTo(l + 1.52866483 * r, b);
    p.cubicTo(l + 1.08849323 * r, b, l + 0.86840689 * r, b, l + 0.63149399 * r, b - 0.07491100 * r);
    p.cubicTo(l + 0.37282392 * r, b - 0.16905911 * r, l + 0.16905911 * r, b - 0.37282392 * r, l + 0.07491100 * r,
              b - 0.63149399 * r);
    p.cubicTo(l, b - 0.86840689 * r, l, b - 1.08849323 * r, l, b - 1.52866483 * r);
    p.lineTo(l, t + 1.52866483 * r);
    p.cubicTo(l, t + 1.08849323 * r, l, t + 0.86840689 * r, l + 0.07491100 * r, t + 0.63149399 * r);
    p.cubicTo(l + 0.16905911 * r, t + 0.37282392 * r, l + 0.37282392 * r, t + 0.16905911 * r, l + 0.63149399 * r,
              t + 0.07491100 * r);
    p.cubicTo(l + 0.86840689 * r, t, l + 1.08849323 * r, t, l + 1.52866483 * r, t);
    p.closeSubpath();
    return p;
}

QColor inkColor(Ink start, double mix, double opacity)
{
    const auto lerp = [mix](double a, double b) { return a + (b - a) * mix; };
    return QColor::fromRgbF(float(lerp(start.r, finalInk.r)), float(lerp(start.g, finalInk.g)), float(lerp(start.b, finalInk.b)),
                            float(opacity));
}

// The stem's centre line up to a share r of its length.
QPainterPath inkedCentreLine(const Bezier& ear, double r)
{
    std::vector<QPointF> line = polyline(s1(), 120);
    const auto earPoints = polyline(ear, 120);
    line.insert(line.end(), earPoints.begin(), earPoints.end());
    const double target = r * polylineLength(line, line.size());
    QPainterPath path(line.front());
    double walked = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const QPointF d = line[i] - line[i - 1];
        const double seg = std::hypot(d.x(), d.y());
        if (walked + seg >= target) {
            const double f = seg > 0 ? (target - walked) / seg : 0;
            path.lineTo(line[i - 1] + d * f);
            return path;
        }
        walked += seg;
        path.lineTo(line[i]);
    }
    return path;
}

void drawStem(QPainter& p, double r, const Bezier& ear)
{
    p.save();
    if (r < 1) {
        QPainterPathStroker stroker;
        stroker.setWidth(4.6);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setMiterLimit(10);
        p.setClipPath(stroker.createStroke(inkedCentreLine(ear, r)), Qt::IntersectClip);
    }
    QLinearGradient g = cornerGradient(goldBox());
    g.setColorAt(0, gold()[0]);
    g.setColorAt(1, gold()[1]);
    p.fillPath(stemOutline(s1(), ear).path, g);
    p.restore();
}

void drawGrainLayer(QPainter& p, double t, double r, const Bezier& ear, Pose cursor)
{
    // Leaf.
    double b = (t - 0.58) / 0.37;
    if (b > 0) {
        b = std::min(b, 1.0);
        const double f = Ease::outBack(b, 1.3);
        p.save();
        p.translate(13.5, 39);
        p.rotate((1 - std::min(1.0, f)) * -38);
        p.scale(f, 0.35 + 0.65 * std::min(1.0, f));
        p.translate(-13.5, -39);
        QLinearGradient g(QPointF(13.4, 0), QPointF(32.8, 0));
        g.setColorAt(0, leafColors()[0]);
        g.setColorAt(1, leafColors()[1]);
        p.fillPath(leafPath(), g);
        p.restore();
    }
    drawStem(p, r, ear);
    // Grains.
    for (int i = 0; i < 3; ++i) {
        double g = (t - pops()[i]) / 0.28;
        if (g <= 0) continue;
        g = std::min(g, 1.0);
        const Pose pose = grainPose(i, ear);
        const double scale = pins()[i].s * Ease::outBack(g, 1.2);
        p.save();
        p.translate(pose.p);
        p.rotate(pose.a);
        p.scale(scale, scale);
        QLinearGradient fill = cornerGradient(QRectF(-1.7, 0, 3.4, 6.6));
        fill.setColorAt(0, grainColors()[0]);
        fill.setColorAt(0.55, grainColors()[1]);
        fill.setColorAt(1, grainColors()[2]);
        p.fillPath(grainPath(), fill);
        QPen seam(seamColor(), 0.32, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        seam.setMiterLimit(10);
        p.strokePath(seamPath(), seam);
        p.restore();
    }
    // Cut-out around the I-beam.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.translate(cursor.p);
    p.rotate(cursor.a);
    p.strokePath(cursorPath(), QPen(Qt::black, 5.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
    // Sheen.
    const double g = (t - 1.5) * 2;
    if (g > 0 && g < 1) {
        const double m = 1.6 * Ease::inOutSine(g) - 0.3;
        QLinearGradient sheen(QPointF(6, 6), QPointF(42, 42));
        const auto at = [](double v) { return std::clamp(v, 0.0, 1.0); };
        sheen.setStops({{at(m - 0.2), QColor::fromRgbF(1, 1, 1, 0)},
                        {at(m), QColor::fromRgbF(1, 1, 1, 0.85f)},
                        {at(m + 0.2), QColor::fromRgbF(1, 1, 1, 0)}});
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRectF(-2, -2, 52, 52), sheen);
        p.restore();
    }
}

}  // namespace

const Bezier& s1()
{
    static const Bezier c{QPointF(12.5, 41), QPointF(14, 29), QPointF(19, 15.5), QPointF(28.5, 11)};
    return c;
}

const Bezier& s2()
{
    static const Bezier c{QPointF(28.5, 11), QPointF(32.92, 9.09), QPointF(36.06, 12.15), QPointF(36.3, 21)};
    return c;
}

const std::array<Grain, 3>& grains()
{
    static const std::array<Grain, 3> g{Grain{QPointF(32.25, 10.7), 14, 1.8}, Grain{QPointF(32.25, 10.7), -65, 1.5},
                                        Grain{QPointF(36.28, 20.3), -1.6, 1.5}};
    return g;
}

const Pose& cursorPose()
{
    static const Pose pose{QPointF(18.6, 24.4), -33};
    return pose;
}

const QPainterPath& cursorPath()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(-4.2, -10.4);
        p.lineTo(4.2, -10.4);
        p.moveTo(0, -10.4);
        p.lineTo(0, 10.4);
        p.moveTo(-4.2, 10.4);
        p.lineTo(4.2, 10.4);
        return p;
    }();
    return path;
}

const QPainterPath& leafPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(13.4, 38.2));
        p.cubicTo(QPointF(18.5, 35.4), QPointF(26.5, 35.2), QPointF(32.8, 38.9));
        p.cubicTo(QPointF(26.8, 37.4), QPointF(19.8, 37.5), QPointF(13.6, 39.9));
        p.closeSubpath();
        return p;
    }();
    return path;
}

const QPainterPath& grainPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(0, 0));
        p.cubicTo(QPointF(2.3, 0.4), QPointF(2.2, 4.6), QPointF(0, 6.6));
        p.cubicTo(QPointF(-2.2, 4.6), QPointF(-2.3, 0.4), QPointF(0, 0));
        p.closeSubpath();
        return p;
    }();
    return path;
}

const QPainterPath& seamPath()
{
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(0.5, 1.1));
        p.cubicTo(QPointF(1.1, 2.6), QPointF(0.9, 4.4), QPointF(0.2, 5.6));
        return p;
    }();
    return path;
}

const std::array<QColor, 2>& bg()
{
    static const std::array<QColor, 2> c{artRgb(232, 65, 47), artRgb(165, 23, 26)};
    return c;
}

const std::array<QColor, 2>& gold()
{
    static const std::array<QColor, 2> c{artRgb(255, 224, 138), artRgb(242, 181, 60)};
    return c;
}

const std::array<QColor, 3>& grainColors()
{
    static const std::array<QColor, 3> c{artRgb(255, 240, 184), artRgb(255, 212, 96), artRgb(237, 169, 46)};
    return c;
}

const std::array<QColor, 2>& leafColors()
{
    static const std::array<QColor, 2> c{artRgb(233, 174, 58), artRgb(255, 216, 119, 0.9)};
    return c;
}

const QColor& seamColor()
{
    static const QColor c = artRgb(181, 98, 26, 0.5);
    return c;
}

QPointF bez(const Bezier& c, double t)
{
    const double u = 1 - t;
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

QPointF dbez(const Bezier& c, double t)
{
    const double u = 1 - t;
    return 3 * u * u * (c[1] - c[0]) + 6 * u * t * (c[2] - c[1]) + 3 * t * t * (c[3] - c[2]);
}

std::vector<QPointF> polyline(const Bezier& curve, int n)
{
    std::vector<QPointF> points;
    points.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) points.push_back(bez(curve, double(i) / n));
    return points;
}

Bezier bentS2(double x)
{
    Bezier c = s2();
    const QPointF o = c[0];
    c[2] = o + rotated(c[2] - o, 0.55 * x);
    c[3] = o + rotated(c[3] - o, x);
    return c;
}

double bendAt(double t)
{
    const double index = std::clamp(std::round(t * 1000), 0.0, 7999.0);
    return bend()[std::size_t(index)];
}

void addSmooth(QPainterPath& path, const std::vector<QPointF>& points)
{
    const int n = int(points.size());
    if (n < 2) return;
    const auto at = [&](int i) { return points[std::size_t(std::clamp(i, 0, n - 1))]; };
    for (int k = 0; k + 1 < n; ++k) {
        const QPointF c1 = at(k) + (at(k + 1) - at(k - 1)) / 6;
        const QPointF c2 = at(k + 1) - (at(k + 2) - at(k)) / 6;
        path.cubicTo(c1, c2, at(k + 1));
    }
}

Outline stemOutline(const Bezier& a, const Bezier& b)
{
    std::vector<std::pair<QPointF, QPointF>> samples;
    for (int i = 0; i <= 6; ++i) samples.emplace_back(bez(a, i / 6.0), dbez(a, i / 6.0));
    for (int i = 1; i <= 5; ++i) samples.emplace_back(bez(b, i / 5.0), dbez(b, i / 5.0));
    const int n = int(samples.size());
    std::vector<QPointF> left, right;
    for (int i = 0; i < n; ++i) {
        const double C = double(i) / (n - 1);
        const double half = (2.9 * (1 - C) + C) * 0.5;
        const QPointF d = samples[std::size_t(i)].second;
        const double len = std::hypot(d.x(), d.y());
        const QPointF normal = len > 0 ? QPointF(-d.y(), d.x()) / len : QPointF();
        left.push_back(samples[std::size_t(i)].first + half * normal);
        right.push_back(samples[std::size_t(i)].first - half * normal);
    }
    std::reverse(right.begin(), right.end());
    Outline outline;
    outline.path.moveTo(left.front());
    addSmooth(outline.path, left);
    outline.path.lineTo(right.front());
    addSmooth(outline.path, right);
    outline.path.closeSubpath();
    outline.points = left;
    outline.points.insert(outline.points.end(), right.begin(), right.end());
    return outline;
}

Pose grainPose(int i, const Bezier& curve)
{
    const Pin& pin = pins()[std::size_t(i)];
    const QPointF b = bez(curve, pin.t);
    const double e = angleOf(dbez(curve, pin.t));
    return {b + rotated(pin.off, e), e + pin.rel};
}

const std::array<Pin, 3>& pins()
{
    static const std::array<Pin, 3> table = [] {
        std::array<Pin, 3> out;
        for (std::size_t g = 0; g < 3; ++g) {
            const Grain& grain = grains()[g];
            double bestT = 0, best = std::numeric_limits<double>::infinity();
            for (int i = 0; i <= 2000; ++i) {
                const double t = i / 2000.0;
                const QPointF d = bez(s2(), t) - grain.p;
                const double dist = std::hypot(d.x(), d.y());
                if (dist < best) {
                    best = dist;
                    bestT = t;
                }
            }
            const QPointF b = bez(s2(), bestT);
            const double theta = angleOf(dbez(s2(), bestT));
            out[g] = Pin{bestT, rotated(grain.p - b, -theta), grain.a - theta, grain.s};
        }
        return out;
    }();
    return table;
}

const std::array<double, 3>& pops()
{
    static const std::array<double, 3> table = [] {
        const auto a = polyline(s1(), 400);
        const double L1 = polylineLength(a, a.size());
        const auto B = polyline(bentS2(-28), 400);
        const double L2 = polylineLength(B, B.size());
        std::array<double, 3> out{};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t k = std::size_t(std::round(pins()[i].t * 400)) + 1;
            const double f = (L1 + polylineLength(B, k)) / (L1 + L2);
            double lo = 0.5, hi = 1.1;
            for (int step = 0; step < 40; ++step) {
                const double mid = (lo + hi) / 2;
                if (Ease::outQuad(Ease::progress(mid, 0.5, 1.1)) < f)
                    lo = mid;
                else
                    hi = mid;
            }
            out[i] = lo + (i == 1 ? 0.08 : 0.0);
        }
        return out;
    }();
    return table;
}

const std::vector<double>& bend()
{
    static const std::vector<double> table = [] {
        std::vector<double> out(8000);
        const double k = 101.06474906715502, c = 6.433981754551897;
        double W = 0;
        for (const auto& pin : pins()) W += pin.s * pin.s;
        double x = -28, v = 0;
        for (int i = 0; i < 8000; ++i) {
            const double tau = i * 0.001;
            double w = 0;
            for (std::size_t j = 0; j < 3; ++j)
                w += pins()[j].s * pins()[j].s * Ease::outCubic(Ease::progress(tau, pops()[j], pops()[j] + 0.28));
            w /= W;
            v = v + (-c * v - k * (x + 28 * (1 - w))) * 0.001;
            x = x + v * 0.001;
            out[std::size_t(i)] = x;
        }
        return out;
    }();
    return table;
}

const QRectF& goldBox()
{
    static const QRectF box = [] {
        const auto points = stemOutline(s1(), s2()).points;
        double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
        for (const auto& p : points) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        return QRectF(x0, y0, x1 - x0, y1 - y0);
    }();
    return box;
}

namespace Ease {
double outExpo(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    return p >= 1 ? 1.0 : 1 - std::pow(2.0, -10 * p);
}
double inOutCubic(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    return p < 0.5 ? 4 * p * p * p : 1 - std::pow(2 - 2 * p, 3) / 2;
}
double outBack(double p, double k)
{
    p = std::clamp(p, 0.0, 1.0);
    return 1 + (k + 1) * std::pow(p - 1, 3) + k * std::pow(p - 1, 2);
}
double outQuad(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    return 1 - (1 - p) * (1 - p);
}
double outCubic(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    return 1 - std::pow(1 - p, 3);
}
double inOutSine(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    return (1 - std::cos(M_PI * p)) / 2;
}
double progress(double t, double a, double b) { return std::clamp((t - a) / (b - a), 0.0, 1.0); }
}  // namespace Ease

void draw(QPainter& painter, double u, double t, Ink startInk)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(2 * u, 2 * u);
    painter.scale(u, u);

    const double bgIn = Ease::outExpo(Ease::progress(t, 0.25, 0.65));
    const double H = 23.8 + 24.2 * Ease::outExpo(Ease::progress(t, 0.31, 0.71));
    const double c = Ease::progress(t, 0.28, 0.70);
    const QPointF centre(24, 24);
    const Pose cursor{centre + Ease::inOutCubic(c) * (cursorPose().p - centre), -33 * Ease::outBack(c, 1.4)};

    if (bgIn > 0) {
        const double W = 45 * bgIn + 3, R = 9.5 * bgIn + 1.5;
        const QRectF square(24 - W / 2, 24 - H / 2, W, H);
        painter.save();
        painter.setOpacity(painter.opacity() * Ease::progress(t, 0.25, 0.37));
        QRadialGradient fill(QPointF(14.4, 10.56), 45.6);
        fill.setColorAt(0, bg()[0]);
        fill.setColorAt(1, bg()[1]);
        painter.fillPath(continuousRect(square, R), fill);
        painter.setOpacity(painter.opacity() * 0.12);
        painter.strokePath(continuousRect(square.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, R - 0.5)), QPen(Qt::white, 1));
        painter.restore();
    }

    const double r = Ease::outQuad(Ease::progress(t, 0.5, 1.1));
    if (r > 0) {
        // The grain layer, composited once: drawn into an image at the device's pixel ratio.
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Device pixels per art unit.
        const double scale = dpr * std::sqrt(std::abs(painter.worldTransform().determinant()));
        const int side = std::max(1, int(std::ceil(52 * scale)));
        QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.scale(scale, scale);
            lp.translate(2, 2);
            drawGrainLayer(lp, t, r, bentS2(bendAt(t)), cursor);
        }
        painter.drawImage(QRectF(-2, -2, 52, 52), layer);
    }

    const double beam = std::clamp(t / 0.1, 0.0, 1.0);
    if (beam > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * beam);
        painter.translate(cursor.p);
        painter.rotate(cursor.a);
        QPen pen(inkColor(startInk, bgIn, 1), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(cursorPath(), pen);
        painter.restore();
    }
    painter.restore();
}

QImage render(double size, double t, Ink startInk, double dpr)
{
    const int side = std::max(1, int(std::round(size * dpr)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const double u = size / 48;
    painter.translate(-2 * u, -2 * u);
    draw(painter, u, t, startInk);
    return image;
}

}  // namespace AuthorMarkArt
