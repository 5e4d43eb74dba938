#include "Performance/PerformanceMenuBarImage.h"

#include "Base/Log.h"
#include "Performance/PerformanceMenuBarGlyphs.h"
#include "Platform/Displays.h"
#include "Shared/UI/BrandMark.h"
#include "Shared/UI/Theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace PerformanceMenuBarImage {
namespace {

constexpr double imageHeight = 22;
constexpr double columnGap = 6;
constexpr double baselineAlpha = 0.22;
constexpr double dashedAlpha = 0.75;

// The text styles, each made once.
struct ReadoutFonts {
    QFont textLabel = Theme::systemFont(9, QFont::Medium);
    QFont textValue = Theme::monospacedDigits(Theme::systemFont(11, QFont::Medium));
    QFont readoutLabel = Theme::systemFont(8, QFont::DemiBold);
    QFont readoutNumber = Theme::monospacedDigits(Theme::systemFont(10, QFont::DemiBold));
};

const ReadoutFonts& fonts()
{
    static const ReadoutFonts made;
    return made;
}

std::optional<double> valueOf(PerformanceMetric metric, const PerformanceSnapshot& snapshot)
{
    switch (metric.value()) {
    case PerformanceMetric::cpu: return snapshot.cpu;
    case PerformanceMetric::gpu: return snapshot.gpu;
    case PerformanceMetric::memory:
        if (!snapshot.memory) return std::nullopt;
        return snapshot.memory->share();
    case PerformanceMetric::temperature: return snapshot.temperature;
    }
    return std::nullopt;
}

bool isCombined(const PerformanceConfig& configuration)
{
    return configuration.cpu && configuration.gpu && configuration.combineProcessors;
}

const StatusImage& brandImage(bool needsAttention)
{
    return needsAttention ? BrandMark::attentionMenuBarImage() : BrandMark::normalMenuBarImage();
}

// The brand in (0, 2, 18, 18): its bitmap, or the image drawn afresh when there is none.
void drawBrand(QPainter& painter, bool needsAttention)
{
    const QImage& bitmap = needsAttention ? BrandMark::attentionMenuBarCGImage() : BrandMark::normalMenuBarCGImage();
    const QRectF target(0, 2, 18, 18);
    if (!bitmap.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, bitmap, QRectF(bitmap.rect()));
        painter.restore();
        return;
    }
    painter.save();
    painter.translate(target.topLeft());
    BrandMark::drawMenuBar(painter, needsAttention);
    painter.restore();
}

// `text` with the top-left corner of its line box at `point`.
void drawTextAt(QPainter& painter, const QString& text, const QFont& font, QPointF point)
{
    painter.setFont(font);
    painter.drawText(QPointF(point.x(), point.y() + QFontMetricsF(font).ascent()), text);
}

double textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

// The chart's baseline along the bottom of `rect`.
void drawBaseline(QPainter& painter, const QRectF& rect)
{
    painter.setOpacity(baselineAlpha);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 0.5, rect.width(), 0.5), Qt::black);
    painter.setOpacity(1);
}

// Text style: the brand, then per metric its label over its value, centred in 40 points. The
// boxes are those of a drawing upwards from the bottom edge, turned into top-left space once:
// label (x, 12, 40, 11) and value (x, 0, 40, 14) become (x, −1, 40, 11) and (x, 8, 40, 14).
void makeText(QPainter& painter, const PerformanceSnapshot& snapshot, const std::vector<PerformanceMetric>& metrics,
              bool needsAttention)
{
    drawBrand(painter, needsAttention);
    painter.setPen(Qt::black);
    const auto topLeft = [](double x, double y, double w, double h) { return QRectF(x, imageHeight - y - h, w, h); };
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const double x = 28 + 46 * double(i);
        painter.setFont(fonts().textLabel);
        painter.drawText(topLeft(x, 12, 40, 11), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, label(metrics[i]));
        painter.setFont(fonts().textValue);
        painter.drawText(topLeft(x, 0, 40, 14), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                         snapshot.text(metrics[i], true));
    }
}

// The compact text of a metric ending 17 points before the column's right edge, at height `y`.
void drawNumber(QPainter& painter, const QString& text, double width, double y)
{
    drawTextAt(painter, text, fonts().readoutNumber, {std::round(width - 17 - textWidth(text, fonts().readoutNumber)), y});
}

void drawProcessorTrend(QPainter& painter, double width, const PerformanceSnapshot& snapshot, const PerformanceHistory& history)
{
    drawTextAt(painter, QStringLiteral("C"), fonts().readoutLabel, {0, 1});
    drawNumber(painter, snapshot.text(PerformanceMetric::cpu, true), width, -1);
    drawTextAt(painter, QStringLiteral("G"), fonts().readoutLabel, {0, 12});
    drawNumber(painter, snapshot.text(PerformanceMetric::gpu, true), width, 10);
    const QRectF chart(width - 15, 1.5, 15, 19);
    drawBaseline(painter, chart);
    drawLine(series(PerformanceMetric::gpu, snapshot, history), {0, 100}, chart, true, painter);
    drawLine(series(PerformanceMetric::cpu, snapshot, history), {0, 100}, chart, false, painter);
}

void drawColumn(QPainter& painter, const Column& column, PerformanceMenuBarStyle style, const PerformanceSnapshot& snapshot,
                const PerformanceHistory& history)
{
    switch (column.content.kind) {
    case Column::Content::Kind::icon:
        painter.translate(0, 2);
        PerformanceMenuBarGlyphs::draw(column.content.metrics.front(), valueOf(column.content.metrics.front(), snapshot),
                                       painter);
        return;
    case Column::Content::Kind::processors:
        if (style == PerformanceMenuBarStyle::icons) {
            painter.translate(0, 2);
            PerformanceMenuBarGlyphs::drawProcessors(snapshot.cpu, snapshot.gpu, painter);
        } else {
            drawProcessorTrend(painter, column.width, snapshot, history);
        }
        return;
    case Column::Content::Kind::trend: break;
    }
    const std::vector<PerformanceMetric>& metrics = column.content.metrics;
    const double w = column.width;
    for (std::size_t r = 0; r < metrics.size(); ++r) {
        const double top = metrics.size() == 2 ? 11 * double(r) + 0.5 : 6;
        drawTextAt(painter, label(metrics[r]), fonts().readoutLabel, {0, top + 0.5});
        drawNumber(painter, snapshot.text(metrics[r], true), w, top - 1.5);
        const QRectF chart(w - 15, top + 1, 15, 8);
        drawBaseline(painter, chart);
        const std::vector<std::optional<double>> values = series(metrics[r], snapshot, history);
        drawLine(values, trendScale(values), chart, false, painter);
    }
}

// Rounds halves away from zero, as every quantity of the read-out does.
int rounded(double value) { return int(std::round(value)); }

QImage allocate(QSizeF size, double scale)
{
    const double width = std::max(1.0, std::round(size.width() * scale));
    const double height = std::max(1.0, std::round(size.height() * scale));
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) return {};
    QImage bitmap(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return bitmap;
    bitmap.fill(Qt::transparent);
    bitmap.setDevicePixelRatio(scale);
    return bitmap;
}

}  // namespace

QString label(PerformanceMetric metric)
{
    switch (metric.value()) {
    case PerformanceMetric::cpu: return QStringLiteral("CPU");
    case PerformanceMetric::gpu: return QStringLiteral("GPU");
    case PerformanceMetric::memory: return QStringLiteral("RAM");
    case PerformanceMetric::temperature: return QStringLiteral("TEMP");
    }
    return {};
}

double backingScale()
{
    double scale = 2;
    for (const auto& display : Displays::current().displays()) scale = std::max(scale, display.backingScale);
    return scale;
}

StatusImage make(const PerformanceSnapshot& snapshot, const PerformanceHistory& history, const PerformanceConfig& configuration,
                 bool needsAttention, bool square)
{
    const std::vector<PerformanceMetric> metrics = configuration.metrics();
    if (metrics.empty()) return brandImage(needsAttention);
    if (square) return makeSquare(snapshot, metrics, needsAttention);
    const PerformanceMenuBarStyle style = configuration.menuBarStyle;
    if (style == PerformanceMenuBarStyle::text) {
        const double n = double(metrics.size());
        return rasterize({28 + 40 * n + columnGap * (n - 1), imageHeight}, needsAttention,
                         [&](QPainter& painter) { makeText(painter, snapshot, metrics, needsAttention); });
    }
    const std::vector<Column> columns = chartColumns(metrics, style, isCombined(configuration));
    const double lead = style == PerformanceMenuBarStyle::icons ? 23 : 22;
    double width = lead + columnGap * double(columns.size() - 1);
    for (const Column& column : columns) width += column.width;
    return rasterize({width, imageHeight}, needsAttention, [&](QPainter& painter) {
        drawBrand(painter, needsAttention);
        painter.setPen(Qt::black);
        double x = lead;
        for (const Column& column : columns) {
            painter.save();
            painter.translate(x, 0);
            drawColumn(painter, column, style, snapshot, history);
            painter.restore();
            x += column.width + columnGap;
        }
    });
}

VisualKey visualKey(const PerformanceSnapshot& snapshot, const PerformanceHistory& history,
                    const PerformanceConfig& configuration, bool needsAttention, double scale, bool square)
{
    VisualKey key;
    key.visual = configuration.visualSignature();
    key.needsAttention = needsAttention;
    key.scale = std::max(1, std::isfinite(scale) ? rounded(std::min(scale, 1e6)) : 1);
    const std::vector<PerformanceMetric> metrics = configuration.metrics();
    if (square) {
        key.square = true;
        for (PerformanceMetric metric : squareMetrics(metrics)) {
            const std::optional<double> v = valueOf(metric, snapshot);
            key.squareValues.push_back(v && std::isfinite(*v) ? rounded(std::clamp(*v, 0.0, 999.0)) : -1);
        }
        return key;
    }
    const PerformanceMenuBarStyle style = configuration.menuBarStyle;
    const bool combined = isCombined(configuration);
    const double s = key.scale;
    if (style == PerformanceMenuBarStyle::text || style == PerformanceMenuBarStyle::trend)
        for (PerformanceMetric metric : metrics) key.texts.push_back(snapshot.text(metric, true));
    if (style == PerformanceMenuBarStyle::icons) {
        for (PerformanceMetric metric : metrics) {
            const std::optional<double> v = valueOf(metric, snapshot);
            if (!v || !std::isfinite(*v)) {
                key.iconLevels.push_back(-1);
            } else if (metric == PerformanceMetric::temperature) {
                key.iconLevels.push_back(*v >= 0 ? rounded(std::min(*v, 100.0) / 100 * 6 * s) : 0);
            } else if (*v <= 0) {
                key.iconLevels.push_back(0);
            } else {
                const double h = metric == PerformanceMetric::cpu   ? 8
                                 : metric == PerformanceMetric::gpu ? (combined ? 8 : 7)
                                                                    : 11;
                key.iconLevels.push_back(std::max(1, rounded(std::min(*v, 100.0) / 100 * h * s)));
            }
        }
    }
    if (style == PerformanceMenuBarStyle::trend) {
        for (PerformanceMetric metric : metrics) {
            const std::vector<std::optional<double>> values = series(metric, snapshot, history);
            const bool processor = combined && (metric == PerformanceMetric::cpu || metric == PerformanceMetric::gpu);
            const auto [lo, hi] = processor ? Range{0, 100} : trendScale(values);
            const double h = processor ? 17 : 6;
            std::vector<std::optional<int>> points;
            for (const std::optional<double>& v : values) {
                if (!v || !std::isfinite(*v))
                    points.push_back(std::nullopt);
                else
                    points.push_back(rounded((std::clamp(*v, lo, hi) - lo) / (hi - lo) * h * s));
            }
            key.trendPoints.push_back(std::move(points));
        }
    }
    return key;
}

std::vector<Column> chartColumns(const std::vector<PerformanceMetric>& metrics, PerformanceMenuBarStyle style, bool combined)
{
    const bool trend = style == PerformanceMenuBarStyle::trend;
    std::vector<Column> columns;
    std::vector<PerformanceMetric> remaining = metrics;
    if (combined) {
        columns.push_back({trend ? 58.0 : 17.0, {Column::Content::Kind::processors, {}}});
        std::erase_if(remaining, [](PerformanceMetric m) { return m == PerformanceMetric::cpu || m == PerformanceMetric::gpu; });
    }
    if (!trend) {
        for (PerformanceMetric metric : remaining) columns.push_back({17, {Column::Content::Kind::icon, {metric}}});
        return columns;
    }
    const std::size_t c = (remaining.size() + 1) / 2;
    for (std::size_t j = 0; j < c; ++j) {
        Column column{70, {Column::Content::Kind::trend, {}}};
        for (std::size_t i = j; i < remaining.size(); i += c) {
            column.content.metrics.push_back(remaining[i]);
            if (remaining[i] == PerformanceMetric::temperature) column.width = 77;
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<std::optional<double>> series(PerformanceMetric metric, const PerformanceSnapshot& snapshot,
                                          const PerformanceHistory& history)
{
    std::vector<std::optional<double>> values = history.values(metric);
    if (values.empty()) values.push_back(valueOf(metric, snapshot));
    return values;
}

Range trendScale(const std::vector<std::optional<double>>& values)
{
    std::optional<double> lo;
    std::optional<double> hi;
    for (const std::optional<double>& v : values) {
        if (!v || !std::isfinite(*v)) continue;
        lo = std::min(lo.value_or(*v), *v);
        hi = std::max(hi.value_or(*v), *v);
    }
    if (!lo) return {0, 100};
    const double span = std::max(*hi - *lo, 30.0);
    const double upper = std::max(*hi, 100.0);
    double start = (*lo + *hi - span) / 2;
    if (start > upper - span) start = upper - span;
    if (start < 0) start = 0;
    return {start, start + span};
}

void drawLine(const std::vector<std::optional<double>>& values, Range scale, const QRectF& rect, bool dashed, QPainter& painter)
{
    const auto [lo, hi] = scale;
    const double n = double(values.size());
    std::vector<std::optional<QPointF>> points;
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::optional<double>& v = values[i];
        if (!v || !std::isfinite(*v)) {
            points.push_back(std::nullopt);
            continue;
        }
        const double x = rect.left() + 1 + (rect.width() - 2) / 9 * (double(i) + 10 - n);
        const double y = rect.bottom() - 1 - (std::clamp(*v, lo, hi) - lo) / (hi - lo) * (rect.height() - 2);
        points.push_back(QPointF(x, y));
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dashed ? dashedAlpha : 1);
    QPen pen(Qt::black, 1);
    pen.setJoinStyle(Qt::RoundJoin);
    if (dashed) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({1.5, 1});
        pen.setDashOffset(0);
    } else {
        pen.setCapStyle(Qt::RoundCap);
    }
    const auto dot = [&](QPointF at) {
        QPainterPath circle;
        circle.addEllipse(at, 0.65, 0.65);
        painter.fillPath(circle, Qt::black);
    };
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) continue;
        const bool before = i > 0 && points[i - 1];
        const bool after = i + 1 < points.size() && points[i + 1];
        if (before)
            path.lineTo(*points[i]);
        else
            path.moveTo(*points[i]);
        if ((!before && !after) || i + 1 == points.size()) dot(*points[i]);
    }
    painter.strokePath(path, pen);
    painter.restore();
}

std::vector<PerformanceMetric> squareMetrics(const std::vector<PerformanceMetric>& metrics)
{
    return {metrics.begin(), metrics.begin() + std::ptrdiff_t(std::min<std::size_t>(metrics.size(), 4))};
}

QImage drawSquare(const PerformanceSnapshot& snapshot, const std::vector<PerformanceMetric>& metrics, bool needsAttention,
                  int pixels)
{
    const int n = std::max(1, pixels);
    const double side = n;
    // The plate, inset a pixel so that the tray's own background frames it.
    const QRectF plate(0.5, 0.5, side - 1, side - 1);
    const QPen plateEdge(QColor(255, 255, 255, 70), 1);
    const QColor plateFill(32, 33, 36, 235);
    // The plate is the same at every tick: drawn once per size and copied. Filling its rounded
    // outline in one go takes enough spans that the raster engine hands them to its thread pool,
    // which would start pool threads as the first icon is drawn: it is filled a band of rows at a
    // time (the same pixels), each band too few spans for the pool.
    // The tray asks for the read-out at a few sizes at once.
    thread_local std::map<int, QImage> plates;
    if (plates.size() > 8) plates.clear();
    QImage& plateImage = plates[n];
    if (plateImage.isNull()) {
        plateImage = QImage(n, n, QImage::Format_ARGB32_Premultiplied);
        if (plateImage.isNull()) return plateImage;
        plateImage.fill(Qt::transparent);
        QPainter platePainter(&plateImage);
        platePainter.setRenderHint(QPainter::Antialiasing);
        platePainter.setPen(plateEdge);
        platePainter.setBrush(plateFill);
        constexpr int bandRows = 8;
        for (int top = 0; top < n; top += bandRows) {
            platePainter.setClipRect(QRect(0, top, n, std::min(bandRows, n - top)));
            platePainter.drawRoundedRect(plate, side * 0.18, side * 0.18);
        }
    }
    QImage image = plateImage.copy();
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(plateEdge);
    painter.setBrush(plateFill);
    const std::vector<PerformanceMetric> shown = squareMetrics(metrics);
    const auto colour = [](PerformanceMetric metric) {
        switch (metric.value()) {
        case PerformanceMetric::cpu: return QColor(0x4C, 0x9A, 0xFF);
        case PerformanceMetric::gpu: return QColor(0xC0, 0x84, 0xFF);
        case PerformanceMetric::memory: return QColor(0x3D, 0xDC, 0x84);
        case PerformanceMetric::temperature: return QColor(0xFF, 0x9F, 0x43);
        }
        return QColor(Qt::white);
    };
    if (shown.size() == 1) {
        // One metric: its value, as large as the plate allows.
        const std::optional<double> v = valueOf(shown.front(), snapshot);
        QString text = QStringLiteral("—");
        if (v && std::isfinite(*v)) text = QString::number(rounded(std::clamp(*v, 0.0, 999.0)));
        QFont font = Theme::monospacedDigits(Theme::systemFont(10, QFont::Bold));
        font.setPixelSize(std::max(6, int(std::floor(side * (text.size() >= 3 ? 0.44 : 0.58)))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QRectF box = plate.adjusted(1, 1, -1, -side * 0.14);
        painter.drawText(box, Qt::AlignCenter, text);
        // Under it a thin bar in the metric's colour, filled to the value.
        const QRectF track(side * 0.2, side - side * 0.2, side * 0.6, std::max(2.0, std::round(side * 0.09)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 60));
        painter.drawRect(track);
        if (v && std::isfinite(*v) && *v > 0) {
            painter.setBrush(colour(shown.front()));
            painter.drawRect(QRectF(track.left(), track.top(), track.width() * std::min(*v, 100.0) / 100, track.height()));
        }
    } else {
        // Several: one upright bar each, in whole pixels so that every edge stays sharp.
        const int pad = std::max(3, int(std::round(side * 0.16)));
        const int gap = std::max(1, int(std::round(side * 0.07)));
        const int count = int(shown.size());
        const int width = std::max(2, (n - 2 * pad - gap * (count - 1)) / count);
        const int used = width * count + gap * (count - 1);
        int x = (n - used) / 2;
        const int top = pad, bottom = n - pad;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        for (PerformanceMetric metric : shown) {
            painter.setBrush(QColor(255, 255, 255, 55));
            painter.drawRect(QRect(x, top, width, bottom - top));
            const std::optional<double> v = valueOf(metric, snapshot);
            if (v && std::isfinite(*v) && *v > 0) {
                const int height = std::max(1, rounded(std::min(*v, 100.0) / 100 * (bottom - top)));
                painter.setBrush(colour(metric));
                painter.drawRect(QRect(x, bottom - height, width, height));
            }
            x += width + gap;
        }
        painter.setRenderHint(QPainter::Antialiasing);
    }
    if (needsAttention) {
        const double r = std::max(2.0, side * 0.14);
        painter.setPen(QPen(QColor(32, 33, 36), 1));
        painter.setBrush(QColor(0xFF, 0x9F, 0x0A));
        painter.drawEllipse(QPointF(side - r - 0.5, r + 0.5), r, r);
    }
    return image;
}

StatusImage makeSquare(const PerformanceSnapshot& snapshot, const std::vector<PerformanceMetric>& metrics, bool needsAttention)
{
    StatusImage image;
    const double scale = backingScale();
    image.image = drawSquare(snapshot, metrics, needsAttention, std::max(1, rounded(imageHeight * scale)));
    image.image.setDevicePixelRatio(std::max(1, rounded(imageHeight * scale)) / imageHeight);
    for (const int pixels : traySizes) image.sizes.push_back(drawSquare(snapshot, metrics, needsAttention, pixels));
    image.isTemplate = false;
    image.accessibilityDescription = QStringLiteral("Tovrane");
    return image;
}

StatusImage rasterize(QSizeF size, bool needsAttention, const std::function<void(QPainter&)>& draw, std::optional<double> scale)
{
    QImage bitmap = allocate(size, scale.value_or(backingScale()));
    if (bitmap.isNull()) bitmap = allocate(size, 1);
    if (bitmap.isNull()) {
        Log::app().error(QStringLiteral("无法创建菜单栏读数图像（%1 × %2 点）").arg(size.width()).arg(size.height()));
        return brandImage(needsAttention);
    }
    {
        QPainter painter(&bitmap);
        draw(painter);
    }
    StatusImage image;
    image.image = std::move(bitmap);
    image.isTemplate = true;
    image.accessibilityDescription = QStringLiteral("Tovrane");
    return image;
}

}  // namespace PerformanceMenuBarImage
