#include "Performance/PerformanceMenuBarGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace PerformanceMenuBarGlyphs {
namespace {

constexpr double faintAlpha = 0.26;

void fill(QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::black); }

void fillFaint(QPainter& painter, const QRectF& rect)
{
    painter.setOpacity(faintAlpha);
    fill(painter, rect);
    painter.setOpacity(1);
}

// The outline thickness: one and a half points rounded down to whole device pixels.
double outlineWidth(double d) { return std::floor(1.5 * d) / d; }

bool hasLevel(std::optional<double> value) { return value && std::isfinite(*value); }

// A filled extent of `length` points for `value`, in whole device pixels and never below one.
double filledExtent(double value, double length, double d)
{
    return std::max(std::round(std::min(value, 100.0) / 100 * length * d), 1.0) / d;
}

// An outlined rounded rectangle t thick: the rectangle and its inset filled with the even-odd rule.
void frame(const QRectF& rect, double radius, QPainter& painter)
{
    const double t = outlineWidth(deviceScale(painter));
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(rect, radius, radius);
    path.addRoundedRect(rect.adjusted(t, t, -t, -t), radius - t, radius - t);
    painter.fillPath(path, Qt::black);
}

// The faint well 3 points inside `rect` and the fill rising from its bottom; the dash without a value.
void processorGauge(const QRectF& rect, std::optional<double> value, QPainter& painter)
{
    const QRectF inner = rect.adjusted(3, 3, -3, -3);
    fillFaint(painter, inner);
    if (!hasLevel(value)) {
        fill(painter, {std::floor(inner.center().x() - 1), std::floor(inner.center().y()), 2, 1});
        return;
    }
    if (*value <= 0) return;
    const double h = filledExtent(*value, inner.height(), deviceScale(painter));
    fill(painter, {inner.left(), inner.bottom() - h, inner.width(), h});
}

void fillAll(QPainter& painter, std::initializer_list<QRectF> rects)
{
    for (const QRectF& rect : rects) fill(painter, rect);
}

void chipPins(QPainter& painter)
{
    fillAll(
        painter,
        {{5, 0, 2, 3}, {5, 15, 2, 3}, {10, 0, 2, 3}, {10, 15, 2, 3}, {0, 6, 3, 2}, {14, 6, 3, 2}, {0, 10, 3, 2}, {14, 10, 3, 2}});
}

void memoryBar(std::optional<double> value, QPainter& painter)
{
    fillFaint(painter, {3, 6, 11, 5});
    if (!hasLevel(value)) {
        fill(painter, {7, 8, 2, 1});
        return;
    }
    if (*value <= 0) return;
    fill(painter, {3, 6, filledExtent(*value, 11, deviceScale(painter)), 5});
}

void thermometer(std::optional<double> value, QPainter& painter)
{
    const double d = deviceScale(painter);
    const double t = outlineWidth(d);
    QPainterPath glass;
    glass.setFillRule(Qt::OddEvenFill);
    glass.moveTo(4, 9);
    glass.lineTo(4, 5.5);
    glass.quadTo(4, 1, 8.5, 1);
    glass.quadTo(13, 1, 13, 5.5);
    glass.lineTo(13, 9);
    glass.quadTo(14, 10, 14, 12.5);
    glass.quadTo(14, 18, 8.5, 18);
    glass.quadTo(3, 18, 3, 12.5);
    glass.quadTo(3, 10, 4, 9);
    glass.closeSubpath();
    glass.moveTo(4 + t, 9 + t / 3);
    glass.lineTo(4 + t, 5.5);
    glass.quadTo(4 + t, 1 + t, 8.5, 1 + t);
    glass.quadTo(13 - t, 1 + t, 13 - t, 5.5);
    glass.lineTo(13 - t, 9 + t / 3);
    glass.quadTo(14 - t, 10 + t / 3, 14 - t, 12.5);
    glass.quadTo(14 - t, 18 - t, 8.5, 18 - t);
    glass.quadTo(3 + t, 18 - t, 3 + t, 12.5);
    glass.quadTo(3 + t, 10 + t / 3, 4 + t, 9 + t / 3);
    glass.closeSubpath();
    painter.fillPath(glass, Qt::black);

    QPainterPath channel;
    channel.moveTo(7, 10);
    channel.lineTo(7, 5.5);
    channel.quadTo(7, 4, 8.5, 4);
    channel.quadTo(10, 4, 10, 5.5);
    channel.lineTo(10, 10);
    channel.quadTo(11, 11, 11, 12.5);
    channel.quadTo(11, 15, 8.5, 15);
    channel.quadTo(6, 15, 6, 12.5);
    channel.quadTo(6, 11, 7, 10);
    channel.closeSubpath();

    painter.save();
    painter.setClipPath(channel, Qt::IntersectClip);
    fillFaint(painter, {3, 4, 11, 11});
    if (!hasLevel(value)) {
        fill(painter, {7, 8, 3, 1});
    } else {
        const double f = std::clamp(*value, 0.0, 100.0) / 100;
        const double level = 10 - std::round(6 * f * d) / d;
        fill(painter, {3, level, 11, 15 - level});
    }
    painter.restore();
}

}  // namespace

double deviceScale(const QPainter& painter)
{
    const QTransform& m = painter.deviceTransform();
    return std::max(1.0, std::hypot(m.m11(), m.m12()));
}

void draw(PerformanceMetric metric, std::optional<double> value, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (metric.value()) {
    case PerformanceMetric::cpu:
        chipPins(painter);
        frame({2, 2, 13, 14}, 3, painter);
        processorGauge({2, 2, 13, 14}, value, painter);
        break;
    case PerformanceMetric::gpu:
        fillAll(painter, {{0, 1, 2, 16}, {5, 14, 7, 3}});
        frame({1, 2, 16, 13}, 2, painter);
        processorGauge({1, 2, 16, 13}, value, painter);
        break;
    case PerformanceMetric::memory:
        fillAll(painter, {{2, 13, 6, 3}, {10, 13, 5, 3}});
        frame({0, 3, 17, 11}, 2, painter);
        memoryBar(value, painter);
        break;
    case PerformanceMetric::temperature: thermometer(value, painter); break;
    }
    painter.restore();
}

void drawProcessors(std::optional<double> cpu, std::optional<double> gpu, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    chipPins(painter);
    frame({2, 2, 13, 14}, 3, painter);
    const double d = deviceScale(painter);
    for (const auto& [slot, value] : {std::pair{QRectF(5, 5, 3, 8), cpu}, std::pair{QRectF(9, 5, 3, 8), gpu}}) {
        fillFaint(painter, slot);
        if (!hasLevel(value)) {
            fill(painter, {std::floor(slot.center().x() - 1), std::floor(slot.center().y()), 2, 1});
            continue;
        }
        if (*value <= 0) continue;
        const double h = filledExtent(*value, 8, d);
        fill(painter, {slot.left(), 13 - h, 3, h});
    }
    painter.restore();
}

}  // namespace PerformanceMenuBarGlyphs
