#include "Performance/PerformanceMenuBarGlyphs.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace menu_bar_glyph_tests {

using Draw = std::function<void(QPainter&)>;

// The glyph box at `scale` device pixels per point, transparent before drawing.
QImage render(double scale, const Draw& draw)
{
    const int side = int(std::ceil(18 * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    draw(painter);
    return image;
}

Draw glyph(PerformanceMetric metric, std::optional<double> value)
{
    return [=](QPainter& p) { PerformanceMenuBarGlyphs::draw(metric, value, p); };
}

Draw processors(std::optional<double> cpu, std::optional<double> gpu)
{
    return [=](QPainter& p) { PerformanceMenuBarGlyphs::drawProcessors(cpu, gpu, p); };
}

// The smallest and largest alpha of the device pixels inside `rect` (points).
std::pair<int, int> alphaRange(const QImage& image, const QRectF& rect, double scale)
{
    int lo = 255, hi = 0;
    const int x0 = int(std::round(rect.left() * scale)), x1 = int(std::round(rect.right() * scale));
    const int y0 = int(std::round(rect.top() * scale)), y1 = int(std::round(rect.bottom() * scale));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int a = qAlpha(image.pixel(x, y));
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
    return {lo, hi};
}

constexpr int solid = 255;
constexpr int faint = 66;  // 0.26 of 255
constexpr int clear = 0;

struct Region {
    QRectF rect;
    int alpha;
};

struct GlyphCase {
    std::string name;
    double scale;
    Draw draw;
    std::vector<Region> regions;
};

TEST(PerformanceMenuBarGlyphsTest, FillsWellsDashesAndOutlinesWhereTheyBelongAtEachScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<GlyphCase> cases{
        // The chip's left outline between its pins: t = floor(1.5 d) ÷ d thick, clear up to the well.
        {"outline at scale 1", 1, glyph(PerformanceMetric::cpu, 50), {{{2, 8.5, 1, 1}, solid}, {{3, 8.5, 2, 1}, clear}}},
        {"outline at scale 2", 2, glyph(PerformanceMetric::cpu, 50), {{{2, 8.5, 1.5, 1}, solid}, {{3.5, 8.5, 1.5, 1}, clear}}},
        {"outline at scale 3",
         3,
         glyph(PerformanceMetric::cpu, 50),
         {{{2, 8 + 1.0 / 3, 4.0 / 3, 1}, solid}, {{2 + 4.0 / 3, 8 + 1.0 / 3, 5 - 2 - 4.0 / 3, 1}, clear}}},
        {"cpu 50 %",
         2,
         glyph(PerformanceMetric::cpu, 50),
         {{{5, 9, 7, 4}, solid}, {{5, 5, 7, 4}, faint}, {{13, 0, 5, 2}, clear}, {{3.5, 7, 1.5, 1}, clear}}},
        {"cpu 0.1 % shows one device pixel",
         2,
         glyph(PerformanceMetric::cpu, 0.1),
         {{{5, 12.5, 7, 0.5}, solid}, {{5, 5, 7, 7.5}, faint}}},
        {"cpu 0 shows the well only", 2, glyph(PerformanceMetric::cpu, 0), {{{5, 5, 7, 8}, faint}}},
        {"cpu below 0 shows the well only", 1, glyph(PerformanceMetric::cpu, -20), {{{5, 5, 7, 8}, faint}}},
        {"cpu 150 fills like 100", 2, glyph(PerformanceMetric::cpu, 150), {{{5, 5, 7, 8}, solid}, {{5, 3.5, 7, 1.5}, clear}}},
        {"cpu absent: dash in the well",
         2,
         glyph(PerformanceMetric::cpu, std::nullopt),
         {{{7, 9, 2, 1}, solid}, {{5, 5, 7, 4}, faint}, {{5, 10, 7, 3}, faint}}},
        {"gpu absent: the dash in the card",
         2,
         glyph(PerformanceMetric::gpu, std::nullopt),
         {{{8, 8, 2, 1}, solid}, {{4, 5, 10, 3}, faint}, {{4, 9, 10, 3}, faint}, {{0, 1, 1, 16}, solid}}},
        {"gpu not finite: the dash", 1, glyph(PerformanceMetric::gpu, nan), {{{8, 8, 2, 1}, solid}, {{4, 5, 4, 3}, faint}}},
        {"memory 100 % fills the track", 2, glyph(PerformanceMetric::memory, 100), {{{3, 6, 11, 5}, solid}}},
        {"memory 50 % grows from the left",
         2,
         glyph(PerformanceMetric::memory, 50),
         {{{3, 6, 5.5, 5}, solid}, {{8.5, 6, 5.5, 5}, faint}}},
        {"memory absent: dash",
         2,
         glyph(PerformanceMetric::memory, std::nullopt),
         {{{7, 8, 2, 1}, solid}, {{3, 6, 4, 5}, faint}}},
        {"temperature 0 fills only the bulb",
         2,
         glyph(PerformanceMetric::temperature, 0),
         {{{7.5, 10, 2, 3}, solid}, {{7.5, 5.5, 2, 4.5}, faint}}},
        {"temperature −5 fills only the bulb",
         2,
         glyph(PerformanceMetric::temperature, -5),
         {{{7.5, 10, 2, 3}, solid}, {{7.5, 5.5, 2, 4.5}, faint}}},
        {"temperature 50 from y = 7",
         2,
         glyph(PerformanceMetric::temperature, 50),
         {{{7.5, 7, 2, 6}, solid}, {{7.5, 5.5, 2, 1.5}, faint}}},
        {"temperature 100 fills the channel", 2, glyph(PerformanceMetric::temperature, 100), {{{7.5, 5, 2, 8}, solid}}},
        {"temperature absent: dash in the faint channel",
         2,
         glyph(PerformanceMetric::temperature, std::nullopt),
         {{{7, 8, 3, 1}, solid}, {{7.5, 5.5, 2, 2.5}, faint}, {{7.5, 10.5, 2, 2}, faint}, {{5.5, 6, 1.5, 2}, clear}}},
        {"two slots: cpu 40 %, gpu absent",
         2,
         processors(40, std::nullopt),
         {{{5, 10, 3, 3}, solid},
          {{5, 5, 3, 5}, faint},
          {{9, 9, 2, 1}, solid},
          {{9, 5, 3, 4}, faint},
          {{11, 9, 1, 1}, faint},
          {{8, 5, 1, 8}, clear}}},
        {"two slots: cpu absent, gpu 0.1 %",
         2,
         processors(std::nullopt, 0.1),
         {{{5, 9, 2, 1}, solid}, {{9, 12.5, 3, 0.5}, solid}, {{9, 5, 3, 7.5}, faint}}},
    };
    for (const GlyphCase& c : cases) {
        const QImage image = render(c.scale, c.draw);
        for (const Region& region : c.regions) {
            const auto [lo, hi] = alphaRange(image, region.rect, c.scale);
            const int tolerance = region.alpha == faint ? 1 : 0;
            EXPECT_GE(lo, region.alpha - tolerance) << c.name << " in (" << region.rect.x() << ", " << region.rect.y() << ", "
                                                    << region.rect.width() << ", " << region.rect.height() << ")";
            EXPECT_LE(hi, region.alpha + tolerance) << c.name << " in (" << region.rect.x() << ", " << region.rect.y() << ", "
                                                    << region.rect.width() << ", " << region.rect.height() << ")";
        }
    }
}

TEST(PerformanceMenuBarGlyphsTest, DrawsOnlyBlack)
{
    for (PerformanceMetric::Case metric : PerformanceMetric::allCases) {
        const QImage image = render(2, glyph(metric, 42));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                ASSERT_EQ(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0) << int(metric) << " at " << x << ", " << y;
            }
    }
}

}  // namespace menu_bar_glyph_tests
