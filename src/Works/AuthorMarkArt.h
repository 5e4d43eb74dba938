#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <vector>

class QPainter;

// The author emblem's drawing: an I-beam standing on a red rounded square, out of which a golden
// ear of grain with a leaf grows, built up over about three seconds. All geometry is in art units
// of a 48 × 48 square (origin top-left, y down; degrees, positive turning clockwise on screen).
// Every table is built once on first use; draw() keeps no state.
namespace AuthorMarkArt {

using Bezier = std::array<QPointF, 4>;

struct Grain {
    QPointF p;
    double a = 0;
    double s = 0;
};
struct Pose {
    QPointF p;
    double a = 0;
};
struct Pin {
    double t = 0;
    QPointF off;
    double rel = 0;
    double s = 0;
};
struct Outline {
    QPainterPath path;
    std::vector<QPointF> points;
};
// sRGB components 0 … 1.
struct Ink {
    double r = 0, g = 0, b = 0;
};

const Bezier& s1();
const Bezier& s2();
const std::array<Grain, 3>& grains();
const Pose& cursorPose();
const QPainterPath& cursorPath();
const QPainterPath& leafPath();
const QPainterPath& grainPath();
const QPainterPath& seamPath();
const std::array<QColor, 2>& bg();
const std::array<QColor, 2>& gold();
const std::array<QColor, 3>& grainColors();
const std::array<QColor, 2>& leafColors();
const QColor& seamColor();
inline constexpr Ink finalInk{255 / 255.0, 246 / 255.0, 226 / 255.0};
// The ink the settings window's and the avatar's emblems start from.
inline constexpr Ink warmStartInk{0.95, 0.93, 0.89};
// The picture of a finished animation.
inline constexpr double finishedTime = 7.9;

const std::array<Pin, 3>& pins();
const std::array<double, 3>& pops();
const std::vector<double>& bend();
const QRectF& goldBox();

QPointF bez(const Bezier& curve, double t);
QPointF dbez(const Bezier& curve, double t);
std::vector<QPointF> polyline(const Bezier& curve, int n);
Bezier bentS2(double x);
double bendAt(double t);
void addSmooth(QPainterPath& path, const std::vector<QPointF>& points);
Outline stemOutline(const Bezier& a, const Bezier& b);
Pose grainPose(int i, const Bezier& curve);

// The easing functions, each of a progress first clamped to 0 … 1.
namespace Ease {
double outExpo(double p);
double inOutCubic(double p);
double outBack(double p, double k);
double outQuad(double p);
double outCubic(double p);
double inOutSine(double p);
// (t − a)/(b − a), clamped to 0 … 1.
double progress(double t, double a, double b);
}  // namespace Ease

// Draws the emblem for a unit of `unit` points at time t. The painter's origin is the top-left of
// the laid-out square of 48 + 4 units (the emblem spills 2 units past each edge of its 48).
void draw(QPainter& painter, double unit, double t, Ink startInk);

// The emblem of `size` points at time t as an image of size × size points at `dpr` (the 2 units
// past each edge are cut off).
QImage render(double size, double t, Ink startInk, double dpr = 1);

}  // namespace AuthorMarkArt
