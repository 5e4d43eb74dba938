#pragma once

#include "Performance/PerformanceSnapshot.h"
#include "Platform/StatusBar.h"
#include "Shared/Config/PerformanceConfig.h"
#include "Shared/Config/PerformanceMenuBarStyle.h"
#include "Shared/Config/PerformanceMetric.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// The status item's image while the performance read-out is on: the brand mark at the left, then
// one reading per selected metric as text, as gauge glyphs or as trend charts, 22 points high.
// Everything is black, at full alpha or at 0.26 (empty wells), 0.22 (chart baselines) and 0.75
// (the dashed graphics line), and the image is a template: the bar tints it. Coordinates are in
// points from the image's top-left corner. Main thread.
namespace PerformanceMenuBarImage {

// What an image shows, quantised to device pixels: equal keys draw identical images.
struct VisualKey {
    PerformanceConfig::VisualSignature visual;
    bool needsAttention = false;
    // The backing scale rounded to a whole number, at least 1.
    int scale = 1;
    // Text and trend styles: the compact text of each selected metric, in metric order.
    std::vector<QString> texts;
    // Icon style: each selected metric's filled extent in device pixels, −1 without a value.
    std::vector<int> iconLevels;
    // Trend style: per selected metric, each chart point's height in device pixels; none at a gap.
    std::vector<std::vector<std::optional<int>>> trendPoints;
    // The square read-out of a tray: each shown metric's value rounded to a whole number, −1
    // without a value (whatever the style).
    bool square = false;
    std::vector<int> squareValues;

    bool operator==(const VisualKey&) const = default;
};

// One column of the icon and trend styles.
struct Column {
    struct Content {
        enum class Kind { icon, trend, processors };
        Kind kind = Kind::icon;
        // icon: one metric; trend: one or two; processors: none (cpu and gpu together).
        std::vector<PerformanceMetric> metrics;
        bool operator==(const Content&) const = default;
    };
    double width = 0;
    Content content;
    bool operator==(const Column&) const = default;
};

// The value range of a chart, lo to hi.
using Range = std::pair<double, double>;

// The image of `snapshot` and `history` for the configuration's metrics and style (the brand mark
// in its attention form when asked); the brand mark's own image when no metric is selected. With
// `square` (a status bar whose items are square slots, as a system tray's) the square read-out.
StatusImage make(const PerformanceSnapshot& snapshot, const PerformanceHistory& history, const PerformanceConfig& configuration,
                 bool needsAttention, bool square = false);
// The key of what `make` draws at `scale`.
VisualKey visualKey(const PerformanceSnapshot& snapshot, const PerformanceHistory& history,
                    const PerformanceConfig& configuration, bool needsAttention, double scale, bool square = false);

// The read-out for a square tray slot, legible from 16 pixels up: on a dark plate one upright bar
// per metric shown (the first four selected; each in its metric's colour, filled to its value out
// of 100, empty without a value), or the one metric's value as a number; an orange dot at the top
// right in the attention form. Not a template: the plate keeps it readable on light and dark
// panels. The image is 22 points square; `sizes` holds the same read-out drawn at each of
// `traySizes` pixels, so that a tray shows the one of its slot's size without scaling it.
StatusImage makeSquare(const PerformanceSnapshot& snapshot, const std::vector<PerformanceMetric>& metrics, bool needsAttention);
inline constexpr int traySizes[] = {16, 20, 22, 24, 30, 32, 48};
// The square read-out at `pixels` × `pixels`.
QImage drawSquare(const PerformanceSnapshot& snapshot, const std::vector<PerformanceMetric>& metrics, bool needsAttention,
                  int pixels);
// The metrics the square read-out shows: the first four of `metrics`.
std::vector<PerformanceMetric> squareMetrics(const std::vector<PerformanceMetric>& metrics);
// The largest backing scale of the displays, never below 2.
double backingScale();

// The metric labels inside the image: "CPU", "GPU", "RAM", "TEMP".
QString label(PerformanceMetric metric);

// Steps of `make`, open for tests.
std::vector<Column> chartColumns(const std::vector<PerformanceMetric>& metrics, PerformanceMenuBarStyle style, bool combined);
// The history's values of a metric, or the snapshot's alone when the history is empty.
std::vector<std::optional<double>> series(PerformanceMetric metric, const PerformanceSnapshot& snapshot,
                                          const PerformanceHistory& history);
// A window at least 30 units tall centred on the finite values, within 0 and max(largest, 100).
Range trendScale(const std::vector<std::optional<double>>& values);
// The chart line of `values` in `rect`: ten equal steps ending 1 point inside the right edge,
// broken at missing values, a dot on every lone point and on the newest one.
void drawLine(const std::vector<std::optional<double>>& values, Range scale, const QRectF& rect, bool dashed, QPainter& painter);
// A template image of `size` points drawn by `draw` at `scale` device pixels per point (the
// backing scale when absent). A bitmap that cannot be allocated is drawn again at scale 1; when
// that fails too, the brand mark's image (attention form when asked) stands in and an error is
// logged.
StatusImage rasterize(QSizeF size, bool needsAttention, const std::function<void(QPainter&)>& draw,
                      std::optional<double> scale = {});

}  // namespace PerformanceMenuBarImage
