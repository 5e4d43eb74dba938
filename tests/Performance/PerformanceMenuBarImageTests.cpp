#include "Performance/PerformanceMenuBarImage.h"

#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/BrandMark.h"
#include "support/LogCapture.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <QColor>
#include <QSize>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace menu_bar_image_tests {

using Style = PerformanceMenuBarStyle;
using Kind = PerformanceMenuBarImage::Column::Content::Kind;
constexpr auto cpu = PerformanceMetric::cpu;
constexpr auto gpu = PerformanceMetric::gpu;
constexpr auto memory = PerformanceMetric::memory;
constexpr auto temperature = PerformanceMetric::temperature;

PerformanceConfig configWith(std::vector<PerformanceMetric::Case> metrics, Style style, bool combine)
{
    PerformanceConfig config;
    config.cpu = config.gpu = config.memory = config.temperature = false;
    for (PerformanceMetric::Case m : metrics) {
        if (m == cpu) config.cpu = true;
        if (m == gpu) config.gpu = true;
        if (m == memory) config.memory = true;
        if (m == temperature) config.temperature = true;
    }
    config.menuBarStyle = style;
    config.combineProcessors = combine;
    return config;
}

PerformanceSnapshot fullSnapshot()
{
    PerformanceSnapshot s;
    s.sampledAt = WallTime(std::chrono::seconds(1'800'000'000));
    s.cpu = 37;
    s.gpu = 12;
    s.memory = MemoryUsage{8e9, 16e9};
    s.temperature = 52;
    return s;
}

PerformanceHistory historyOf(const std::vector<double>& cpuLoads)
{
    PerformanceHistory history;
    for (double load : cpuLoads) {
        PerformanceSnapshot s = fullSnapshot();
        s.cpu = load;
        history.append(s);
    }
    return history;
}

class PerformanceMenuBarImageTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

TEST_F(PerformanceMenuBarImageTest, ImageWidthsFollowStyleMetricsAndCombination)
{
    struct Case {
        const char* name;
        PerformanceConfig config;
        double width;
    };
    const Case cases[] = {
        {"text, one metric", configWith({cpu}, Style::text, true), 68},
        {"text, four metrics", configWith({cpu, gpu, memory, temperature}, Style::text, true), 206},
        {"icons, four metrics", configWith({cpu, gpu, memory, temperature}, Style::icons, false), 109},
        {"icons, four combined", configWith({cpu, gpu, memory, temperature}, Style::icons, true), 86},
        {"trend, four metrics", configWith({cpu, gpu, memory, temperature}, Style::trend, false), 175},
        {"trend, four combined", configWith({cpu, gpu, memory, temperature}, Style::trend, true), 163},
        {"trend, cpu and gpu combined", configWith({cpu, gpu}, Style::trend, true), 80},
    };
    for (const Case& c : cases) {
        const StatusImage image = PerformanceMenuBarImage::make(fullSnapshot(), historyOf({20, 30}), c.config, false);
        EXPECT_EQ(image.image.devicePixelRatio(), 2) << c.name;
        EXPECT_EQ(image.image.width(), int(c.width * 2)) << c.name;
        EXPECT_EQ(image.image.height(), 44) << c.name;
        EXPECT_TRUE(image.isTemplate) << c.name;
        EXPECT_EQ(image.accessibilityDescription, QStringLiteral("Tovrane")) << c.name;
    }
}

TEST_F(PerformanceMenuBarImageTest, EveryStyleDrawsBlackOnlyAndDrawsItsReadings)
{
    for (Style style : {Style::text, Style::icons, Style::trend}) {
        PerformanceSnapshot snapshot = fullSnapshot();
        snapshot.gpu.reset();
        const StatusImage image = PerformanceMenuBarImage::make(snapshot, historyOf({20, 30, 90}),
                                                                configWith({cpu, gpu, memory, temperature}, style, false), true);
        int drawn = 0;
        int rightOfBrand = 0;
        for (int y = 0; y < image.image.height(); ++y)
            for (int x = 0; x < image.image.width(); ++x) {
                const QRgb pixel = image.image.pixel(x, y);
                ASSERT_EQ(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0) << int(style.value());
                if (qAlpha(pixel) == 0) continue;
                ++drawn;
                if (x >= 2 * 22) ++rightOfBrand;
            }
        EXPECT_GT(drawn, 400) << int(style.value());
        EXPECT_GT(rightOfBrand, 200) << int(style.value());
    }
}

TEST_F(PerformanceMenuBarImageTest, NoMetricGivesTheBrandMarksOwnImage)
{
    const PerformanceConfig none = configWith({}, Style::icons, true);
    EXPECT_EQ(PerformanceMenuBarImage::make(fullSnapshot(), {}, none, false), BrandMark::normalMenuBarImage());
    EXPECT_EQ(PerformanceMenuBarImage::make(fullSnapshot(), {}, none, true), BrandMark::attentionMenuBarImage());
}

TEST_F(PerformanceMenuBarImageTest, ChartColumnsSplitTheRemainingMetricsIntoColumnsOfTwo)
{
    using PerformanceMenuBarImage::chartColumns;
    using PerformanceMenuBarImage::Column;
    const std::vector<PerformanceMetric> all{cpu, gpu, memory, temperature};
    EXPECT_EQ(chartColumns(all, Style::trend, false),
              (std::vector<Column>{{70, {Kind::trend, {cpu, memory}}}, {77, {Kind::trend, {gpu, temperature}}}}));
    EXPECT_EQ(chartColumns({cpu, gpu, memory}, Style::trend, false),
              (std::vector<Column>{{70, {Kind::trend, {cpu, memory}}}, {70, {Kind::trend, {gpu}}}}));
    EXPECT_EQ(chartColumns(all, Style::trend, true),
              (std::vector<Column>{{58, {Kind::processors, {}}}, {77, {Kind::trend, {memory, temperature}}}}));
    EXPECT_EQ(
        chartColumns(all, Style::icons, true),
        (std::vector<Column>{{17, {Kind::processors, {}}}, {17, {Kind::icon, {memory}}}, {17, {Kind::icon, {temperature}}}}));
}

TEST_F(PerformanceMenuBarImageTest, TrendScaleIsAtLeastThirtyTallCentredAndWithinBounds)
{
    using V = std::vector<std::optional<double>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<V, PerformanceMenuBarImage::Range> cases[] = {
        {{40, 50}, {30, 60}},     {{95, 99}, {70, 100}},           {{0, 5}, {0, 30}}, {{60, 110}, {60, 110}},
        {{50, 50, 50}, {35, 65}}, {{std::nullopt, nan}, {0, 100}}, {{}, {0, 100}},    {{std::nullopt, 40, nan, 50}, {30, 60}},
    };
    for (const auto& [values, range] : cases) EXPECT_EQ(PerformanceMenuBarImage::trendScale(values), range);
}

TEST_F(PerformanceMenuBarImageTest, VisualKeyQuantisesToDevicePixels)
{
    using PerformanceMenuBarImage::visualKey;
    const PerformanceConfig icons = configWith({cpu, memory, temperature}, Style::icons, false);

    PerformanceSnapshot s = fullSnapshot();
    s.cpu = 0.1;
    s.memory = MemoryUsage{5e9, 0};
    s.temperature = 45;
    EXPECT_EQ(visualKey(s, {}, icons, false, 2).iconLevels, (std::vector<int>{1, 0, 5}));
    s.cpu = 0;
    s.memory.reset();
    s.temperature = -3;
    EXPECT_EQ(visualKey(s, {}, icons, false, 2).iconLevels, (std::vector<int>{0, -1, 0}));
    s.cpu = std::numeric_limits<double>::infinity();
    s.temperature = 250;
    EXPECT_EQ(visualKey(s, {}, icons, false, 2).iconLevels, (std::vector<int>{-1, -1, 12}));

    // Graphics fills 7 points in its card, 8 in the combined chip.
    s = fullSnapshot();
    s.gpu = 50;
    EXPECT_EQ(visualKey(s, {}, configWith({gpu}, Style::icons, false), false, 2).iconLevels, (std::vector<int>{7}));
    EXPECT_EQ(visualKey(s, {}, configWith({cpu, gpu}, Style::icons, true), false, 2).iconLevels, (std::vector<int>{6, 8}));

    // Memory of nothing installed reads 0 %.
    s.memory = MemoryUsage{5e9, 0};
    EXPECT_EQ(visualKey(s, {}, configWith({memory}, Style::text, false), false, 2).texts,
              (std::vector<QString>{QStringLiteral("0%")}));
    EXPECT_TRUE(visualKey(s, {}, configWith({memory}, Style::text, false), false, 2).iconLevels.empty());

    // Only the refresh interval differs: equal keys.
    PerformanceConfig other = icons;
    other.refreshInterval = PerformanceRefreshInterval::twoSeconds;
    EXPECT_EQ(visualKey(s, {}, icons, false, 2), visualKey(s, {}, other, false, 2));
    EXPECT_NE(visualKey(s, {}, icons, false, 2), visualKey(s, {}, icons, true, 2));

    for (double scale : {0.0, -1.0, 0.4, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(visualKey(s, {}, icons, false, scale).scale, 1) << scale;
    EXPECT_EQ(visualKey(s, {}, icons, false, 2.5).scale, 3);
}

TEST_F(PerformanceMenuBarImageTest, TrendKeyPlacesEachPointInDevicePixels)
{
    using PerformanceMenuBarImage::visualKey;
    PerformanceHistory history = historyOf({10, 40, 55});
    history.samples[1].memory.reset();
    const PerformanceSnapshot s = history.samples.back();
    const PerformanceMenuBarImage::VisualKey key = visualKey(s, history, configWith({cpu, gpu, memory}, Style::trend, true),
                                                             false, 2);
    EXPECT_EQ(key.texts, (std::vector<QString>{QStringLiteral("55%"), QStringLiteral("12%"), QStringLiteral("50%")}));
    using P = std::vector<std::optional<int>>;
    // cpu and gpu on 0 to 100 over 17 points; memory on 35 to 65 over 6.
    EXPECT_EQ(key.trendPoints, (std::vector<P>{{3, 14, 19}, {4, 4, 4}, {6, std::nullopt, 6}}));
    // Without history the snapshot's value is the one point.
    EXPECT_EQ(visualKey(s, {}, configWith({cpu}, Style::trend, false), false, 1).trendPoints, (std::vector<P>{{3}}));
}

// The chart line drawn at 8 device pixels per point into a 92 × 20 chart: points ten points apart.
QImage lineImage(const std::vector<std::optional<double>>& values)
{
    QImage image(100 * 8, 20 * 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(8);
    QPainter painter(&image);
    PerformanceMenuBarImage::drawLine(values, {0, 100}, QRectF(0, 0, 92, 20), false, painter);
    return image;
}

int alphaAt(const QImage& image, double x, double y) { return qAlpha(image.pixel(int(x * 8), int(y * 8))); }

TEST_F(PerformanceMenuBarImageTest, LineBreaksAtGapsAndMarksLoneAndNewestPoints)
{
    // Value 50 sits at y = 19 − 0.5 × 18 = 10; point i of ten at x = 1 + 10 i.
    std::vector<std::optional<double>> values(10, 50.0);
    values[3].reset();
    const QImage line = lineImage(values);
    EXPECT_GT(alphaAt(line, 11, 10), 200);  // values 1 to 3 joined
    EXPECT_GT(alphaAt(line, 16, 10), 200);
    EXPECT_EQ(alphaAt(line, 26, 10), 0);  // the gap
    EXPECT_EQ(alphaAt(line, 31, 10), 0);
    EXPECT_EQ(alphaAt(line, 36, 10), 0);
    EXPECT_GT(alphaAt(line, 46, 10), 200);  // values 5 to 10 joined
    EXPECT_GT(alphaAt(line, 86, 10), 200);
    // The newest point's dot (diameter 1.3) reaches below the 1-point line; mid-segment nothing does.
    EXPECT_GT(alphaAt(line, 91, 10.57), 0);
    EXPECT_EQ(alphaAt(line, 86, 10.57), 0);
    EXPECT_EQ(alphaAt(line, 21, 10.57), 0);  // the end of the first run carries no dot

    // A lone value between two gaps is a dot and nothing else.
    const QImage lone = lineImage({std::nullopt, 50.0, std::nullopt});
    EXPECT_GT(alphaAt(lone, 81, 10), 200);
    EXPECT_EQ(alphaAt(lone, 82, 10), 0);
    EXPECT_EQ(alphaAt(lone, 80, 10), 0);

    // An empty history: the snapshot's value is one point at R.maxX − 1, drawn as a dot.
    PerformanceSnapshot snapshot = fullSnapshot();
    snapshot.cpu = 100;
    const auto single = PerformanceMenuBarImage::series(cpu, snapshot, {});
    ASSERT_EQ(single, (std::vector<std::optional<double>>{100.0}));
    const QImage dot = lineImage(single);
    EXPECT_GT(alphaAt(dot, 91, 1), 200);
    EXPECT_EQ(alphaAt(dot, 89.5, 1), 0);
}

TEST_F(PerformanceMenuBarImageTest, UnallocatableBitmapFallsBackToScaleOneThenToTheBrand)
{
    LogCapture log;
    int draws = 0;
    const auto draw = [&](QPainter&) { ++draws; };
    const StatusImage atOne = PerformanceMenuBarImage::rasterize({68, 22}, false, draw, 1e12);
    EXPECT_EQ(atOne.image.size(), QSize(68, 22));
    EXPECT_EQ(atOne.image.devicePixelRatio(), 1);
    EXPECT_TRUE(atOne.isTemplate);
    EXPECT_EQ(draws, 1);

    const StatusImage brand = PerformanceMenuBarImage::rasterize({1e12, 22}, true, draw, 2);
    EXPECT_EQ(brand, BrandMark::attentionMenuBarImage());
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(log.count(QStringLiteral("无法创建菜单栏读数图像")), 1);
}

TEST_F(PerformanceMenuBarImageTest, BackingScaleIsTheLargestDisplaysAndNeverBelowTwo)
{
    auto display = [](std::uint32_t number, double scale) {
        Displays::Display d = SimDisplays::make(number, {0, 0, 1440, 900});
        d.backingScale = scale;
        return d;
    };
    sim->simDisplays().setDisplays({display(1, 1), display(2, 3)});
    EXPECT_EQ(PerformanceMenuBarImage::backingScale(), 3);
    sim->simDisplays().setDisplays({display(1, 1)});
    EXPECT_EQ(PerformanceMenuBarImage::backingScale(), 2);
    sim->simDisplays().setDisplays({});
    EXPECT_EQ(PerformanceMenuBarImage::backingScale(), 2);
}

// The pixels of `image` in the column `x` that have `colour`.
int pixelsInColumn(const QImage& image, int x, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += image.pixelColor(x, y) == colour;
    return n;
}

TEST_F(PerformanceMenuBarImageTest, TheSquareReadoutFillsOneBarPerMetricAtEveryTraySize)
{
    const QColor cpuColour(0x4C, 0x9A, 0xFF), memoryColour(0x3D, 0xDC, 0x84);
    PerformanceSnapshot s = fullSnapshot();  // cpu 37 %, memory 50 %
    const PerformanceConfig config = configWith({cpu, memory}, Style::text, false);
    const StatusImage image = PerformanceMenuBarImage::make(s, {}, config, false, true);
    EXPECT_FALSE(image.isTemplate) << "its own plate keeps it readable on any panel";
    EXPECT_EQ(image.width(), image.height());
    ASSERT_EQ(image.sizes.size(), std::size(PerformanceMenuBarImage::traySizes));
    for (std::size_t i = 0; i < image.sizes.size(); ++i) {
        const int side = PerformanceMenuBarImage::traySizes[i];
        SCOPED_TRACE(side);
        const QImage& drawn = image.sizes[i];
        ASSERT_EQ(drawn.size(), QSize(side, side));
        // The fullest column of each bar: each filled to its share of the bar's height.
        int cpuFill = 0, memoryFill = 0;
        for (int x = 0; x < side; ++x) {
            cpuFill = std::max(cpuFill, pixelsInColumn(drawn, x, cpuColour));
            memoryFill = std::max(memoryFill, pixelsInColumn(drawn, x, memoryColour));
        }
        const int pad = std::max(3, int(std::round(side * 0.16)));
        const double bar = side - 2 * pad;
        EXPECT_NEAR(cpuFill, bar * 0.37, 1.0);
        EXPECT_NEAR(memoryFill, bar * 0.5, 1.0);
    }
    // Without a value the well stays empty; the fifth metric has no bar.
    s.cpu.reset();
    const QImage empty = PerformanceMenuBarImage::drawSquare(s, {cpu, memory}, false, 22);
    int cpuPixels = 0;
    for (int x = 0; x < 22; ++x) cpuPixels += pixelsInColumn(empty, x, cpuColour);
    EXPECT_EQ(cpuPixels, 0);
    EXPECT_EQ(PerformanceMenuBarImage::squareMetrics({cpu, gpu, memory, temperature, cpu}).size(), 4u);
}

TEST_F(PerformanceMenuBarImageTest, TheSquareKeyChangesWithTheWholeValueShownAndNotBelowIt)
{
    const PerformanceConfig one = configWith({temperature}, Style::trend, false);
    PerformanceSnapshot s = fullSnapshot();
    const auto key = [&](double temperatureNow, bool square) {
        s.temperature = temperatureNow;
        return PerformanceMenuBarImage::visualKey(s, {}, one, false, 2, square);
    };
    EXPECT_EQ(key(52.2, true), key(51.8, true));
    EXPECT_NE(key(52.2, true), key(53.2, true));
    EXPECT_EQ(key(52.2, true).squareValues, std::vector<int>{52});
    EXPECT_NE(key(52.2, true), key(52.2, false));
    s.temperature.reset();
    EXPECT_EQ(PerformanceMenuBarImage::visualKey(s, {}, one, false, 2, true).squareValues, std::vector<int>{-1});
    // One metric is a number: bright digits in the plate's middle.
    s.temperature = 88;
    const QImage number = PerformanceMenuBarImage::drawSquare(s, {temperature}, false, 22);
    int white = 0;
    for (int y = 4; y < 16; ++y)
        for (int x = 3; x < 19; ++x) white += number.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(white, 15);
}

// The plate is drawn once per size: squares of another size get their own, and a square handed
// out is never drawn over by the next one.
TEST_F(PerformanceMenuBarImageTest, EachSquareHasItsOwnPixelsWhateverWasDrawnBefore)
{
    const PerformanceSnapshot s = fullSnapshot();
    const QImage first = PerformanceMenuBarImage::drawSquare(s, {cpu, memory}, false, 22);
    const QImage kept = first.copy();
    const QImage large = PerformanceMenuBarImage::drawSquare(s, {temperature}, true, 44);
    ASSERT_EQ(large.size(), QSize(44, 44));
    EXPECT_EQ(large.pixelColor(0, 0).alpha(), 0) << "rounded corner";
    EXPECT_GT(large.pixelColor(22, 42).alpha(), 200) << "the plate reaches the bottom of the larger square";
    EXPECT_EQ(first, kept);
    EXPECT_EQ(PerformanceMenuBarImage::drawSquare(s, {cpu, memory}, false, 22), kept);
}

// The plate is filled a band of rows at a time: at every size the tray asks for, its outline and
// edge are the pixels of one whole fill, with no seam where two bands meet.
TEST_F(PerformanceMenuBarImageTest, ThePlateFilledInBandsIsTheWholeFill)
{
    const PerformanceSnapshot s = fullSnapshot();
    for (const int n : PerformanceMenuBarImage::traySizes) {
        QImage whole(n, n, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 70), 1));
            p.setBrush(QColor(32, 33, 36, 235));
            p.drawRoundedRect(QRectF(0.5, 0.5, n - 1, n - 1), n * 0.18, n * 0.18);
        }
        const QImage square = PerformanceMenuBarImage::drawSquare(s, {cpu, memory}, false, n);
        ASSERT_EQ(square.size(), whole.size()) << n;
        // The bars stay inside the padding; the ring around them is the plate alone.
        const int pad = std::max(3, int(std::round(n * 0.16)));
        int differing = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if ((x < pad || y < pad || x >= n - pad || y >= n - pad) && square.pixel(x, y) != whole.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << n << " pixels";
    }
}

}  // namespace menu_bar_image_tests
