#include "Capture/AnnotationStyle.h"
#include "Capture/CaptureMark.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/CaptureMode.h"
#include "Shared/Localization.h"
#include "support/TestPaths.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

using Width = AnnotationStroke::Width;
using LetteringSize = AnnotationLettering::Size;

// The titles of every case of an enumeration, in `allCases` order.
template <typename Enumeration>
QStringList caseTitles()
{
    QStringList titles;
    for (auto c : Enumeration::allCases) titles << Enumeration(c).title();
    return titles;
}

// Every titled enumeration of the annotation model, read in one language.
QStringList allAnnotationTitles()
{
    QStringList titles;
    titles << caseTitles<CaptureMark::Kind>() << caseTitles<AnnotationColor>() << caseTitles<AnnotationMosaicStyle::Mode>()
           << caseTitles<AnnotationLineStyle::Ends>() << caseTitles<AnnotationLineStyle::Head>()
           << caseTitles<AnnotationTextFormat::Alignment>() << caseTitles<AnnotationLineMode>() << caseTitles<CaptureMode>();
    return titles;
}

template <typename Enumeration>
std::vector<int> rawValues()
{
    std::vector<int> values;
    for (auto c : Enumeration::allCases) values.push_back(Enumeration(c).rawValue());
    return values;
}

}  // namespace

TEST(AnnotationStyleTest, RawValuesGiveTheirCaseAndNothingElse)
{
    EXPECT_EQ(rawValues<Width>(), (std::vector<int>{1, 3, 5, 8}));
    EXPECT_EQ(rawValues<AnnotationMosaicStyle::Level>(), (std::vector<int>{6, 10, 16, 24}));
    EXPECT_EQ(rawValues<AnnotationSpotlightStyle::Shade>(), (std::vector<int>{35, 50, 65, 80}));
    EXPECT_EQ(rawValues<LetteringSize>(), (std::vector<int>{12, 18, 24, 32, 48}));

    EXPECT_EQ(Width::fromRawValue(2), std::nullopt);
    EXPECT_EQ(AnnotationMosaicStyle::Level::fromRawValue(8), std::nullopt);
    EXPECT_EQ(AnnotationSpotlightStyle::Shade::fromRawValue(40), std::nullopt);
    EXPECT_EQ(LetteringSize::fromRawValue(20), std::nullopt);
    EXPECT_EQ(Width::fromRawValue(0), std::nullopt);
    EXPECT_EQ(LetteringSize::fromRawValue(-18), std::nullopt);

    EXPECT_EQ(Width::fromRawValue(3), Width(Width::medium));
    EXPECT_EQ(AnnotationMosaicStyle::Level::fromRawValue(10), AnnotationMosaicStyle::Level(AnnotationMosaicStyle::Level::medium));
    EXPECT_EQ(AnnotationSpotlightStyle::Shade::fromRawValue(50),
              AnnotationSpotlightStyle::Shade(AnnotationSpotlightStyle::Shade::medium));
    EXPECT_EQ(LetteringSize::fromRawValue(18), LetteringSize(LetteringSize::regular));
    for (auto c : Width::allCases) EXPECT_EQ(Width::fromRawValue(Width(c).rawValue()), Width(c));
    for (auto c : LetteringSize::allCases) EXPECT_EQ(LetteringSize::fromRawValue(LetteringSize(c).rawValue()), LetteringSize(c));
}

TEST(AnnotationStyleTest, WidthsAndSizesDeriveTheirLengths)
{
    struct WidthRow {
        Width width;
        double line, highlighter, hit, highlighterHit, outset, highlighterOutset, head, half;
    };
    const WidthRow widths[] = {
        {Width::thin, 1, 9.4, 4.5, 8.7, 2.5, 6.7, 10, 0.5},
        {Width::medium, 3, 16.2, 5.5, 12.1, 3.5, 10.1, 14, 1.5},
        {Width::thick, 5, 23.0, 6.5, 15.5, 4.5, 13.5, 18, 2.5},
        {Width::heavy, 8, 33.2, 8.0, 20.6, 6.0, 18.6, 24, 4.0},
    };
    for (const WidthRow& row : widths) {
        SCOPED_TRACE(row.width.rawValue());
        EXPECT_EQ(row.width.lineWidth(), row.line);
        EXPECT_DOUBLE_EQ(row.width.highlighterLineWidth(), row.highlighter);
        EXPECT_DOUBLE_EQ(row.width.hitTolerance(), row.hit);
        EXPECT_DOUBLE_EQ(row.width.hitTolerance(true), row.highlighterHit);
        EXPECT_DOUBLE_EQ(row.width.selectionOutset(), row.outset);
        EXPECT_DOUBLE_EQ(row.width.selectionOutset(true), row.highlighterOutset);
        EXPECT_EQ(row.width.longestArrowHead(), row.head);
        EXPECT_EQ(row.width.halfWidth(), row.half);
    }

    struct SizeRow {
        LetteringSize size;
        double font, lineHeight, badgeHeight, badgePadding;
    };
    const SizeRow sizes[] = {
        {LetteringSize::small, 12, 14.64, 17.28, 7.8},    {LetteringSize::regular, 18, 21.96, 25.92, 11.7},
        {LetteringSize::large, 24, 29.28, 34.56, 15.6},   {LetteringSize::extraLarge, 32, 39.04, 46.08, 20.8},
        {LetteringSize::largest, 48, 58.56, 69.12, 31.2},
    };
    for (const SizeRow& row : sizes) {
        SCOPED_TRACE(row.font);
        EXPECT_EQ(row.size.fontSize(), row.font);
        EXPECT_DOUBLE_EQ(row.size.minimumLineHeight(), row.lineHeight);
        EXPECT_DOUBLE_EQ(row.size.badgeHeight(), row.badgeHeight);
        EXPECT_DOUBLE_EQ(row.size.badgePadding(), row.badgePadding);
    }
}

// The ink follows the luminance formula: blue (about 0.183) lies just above the threshold.
TEST(AnnotationStyleTest, ColoursAreOpaqueSRGBAndOnlyBlackTakesWhiteInk)
{
    struct Row {
        AnnotationColor color;
        double red, green, blue;
        bool whiteInk;
    };
    const Row rows[] = {
        {AnnotationColor::red, 1.0, 0.22, 0.14, false},   {AnnotationColor::orange, 1.0, 0.56, 0.0, false},
        {AnnotationColor::green, 0.0, 0.66, 0.32, false}, {AnnotationColor::blue, 0.05, 0.44, 0.96, false},
        {AnnotationColor::black, 0.0, 0.0, 0.0, true},    {AnnotationColor::white, 1.0, 1.0, 1.0, false},
    };
    ASSERT_EQ(std::size(rows), AnnotationColor::allCases.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(int(i));
        EXPECT_EQ(row.color, AnnotationColor(AnnotationColor::allCases[i]));
        EXPECT_EQ(row.color.components(), (AnnotationColor::Components{row.red, row.green, row.blue}));
        const QColor drawn = row.color.color();
        EXPECT_NEAR(drawn.redF(), row.red, 1e-4);
        EXPECT_NEAR(drawn.greenF(), row.green, 1e-4);
        EXPECT_NEAR(drawn.blueF(), row.blue, 1e-4);
        EXPECT_EQ(drawn.alphaF(), 1);
        EXPECT_EQ(row.color.contrastingInk(), row.whiteInk ? QColor::fromRgbF(1, 1, 1, 1) : QColor::fromRgbF(0, 0, 0, 1));
    }
    EXPECT_NEAR(AnnotationColor(AnnotationColor::blue).luminance(), 0.183, 0.0005);
    EXPECT_GT(AnnotationColor(AnnotationColor::blue).luminance(), 0.179);
    EXPECT_EQ(AnnotationColor(AnnotationColor::white).luminance(), 1);
    EXPECT_EQ(AnnotationColor(AnnotationColor::black).luminance(), 0);
}

TEST(AnnotationStyleTest, SizeTitlesFollowTheStyle)
{
    SimHost::Scope sim;  // formats read the interface language from the host's defaults
    struct Row {
        const char* name;
        AnnotationStyle style;
        std::optional<QString> title;
    };
    const Row rows[] = {
        {"stroke", AnnotationStyle::stroke({AnnotationColor::blue, Width::medium}), QStringLiteral("线宽 3 pt")},
        {"lettering", AnnotationStyle::lettering({AnnotationColor::red, LetteringSize::regular}, AnnotationTextFormat{}),
         QStringLiteral("字号 18 pt")},
        {"pixelate", AnnotationStyle::mosaic({AnnotationMosaicStyle::Mode::pixelate, AnnotationMosaicStyle::Level::medium}),
         QStringLiteral("像素马赛克 · 强度 10")},
        {"blur", AnnotationStyle::mosaic({AnnotationMosaicStyle::Mode::blur, AnnotationMosaicStyle::Level::heavy}),
         QStringLiteral("高斯模糊 · 强度 24")},
        {"spotlight", AnnotationStyle::spotlight({AnnotationSpotlightStyle::Shade::medium}), QStringLiteral("遮罩 50%")},
        {"fill", AnnotationStyle::fill(AnnotationColor::black), std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(row.style.sizeTitle(), row.title) << row.name;

    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    const std::optional<QString> blur = rows[3].style.sizeTitle();
    const std::optional<QString> shade = rows[4].style.sizeTitle();
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    EXPECT_EQ(blur, QStringLiteral("Gaussian Blur · Strength 24"));
    EXPECT_EQ(shade, QStringLiteral("Shade 50%"));
}

TEST(AnnotationStyleTest, StylesAreEqualByCaseAndWholePayload)
{
    const AnnotationLettering lettering{AnnotationColor::red, LetteringSize::regular};
    EXPECT_EQ(AnnotationStyle::lettering(lettering, std::nullopt), AnnotationStyle::lettering(lettering, std::nullopt));
    EXPECT_NE(AnnotationStyle::lettering(lettering, std::nullopt), AnnotationStyle::lettering(lettering, AnnotationTextFormat{}));
    EXPECT_NE(AnnotationStyle::lettering(lettering, AnnotationTextFormat{}),
              AnnotationStyle::lettering(lettering, AnnotationTextFormat{AnnotationTextFormat::Alignment::left, true, true}));
    EXPECT_NE(AnnotationStyle::fill(AnnotationColor::red), AnnotationStyle::stroke({AnnotationColor::red, Width::medium}));
    EXPECT_NE(AnnotationStyle::stroke({AnnotationColor::red, Width::thin}),
              AnnotationStyle::stroke({AnnotationColor::red, Width::medium}));
    EXPECT_EQ(AnnotationStyle::fill(AnnotationColor::red).kind(), AnnotationStyle::Case::fill);

    std::unordered_set<CaptureMark::Kind> kinds(CaptureMark::Kind::allCases.begin(), CaptureMark::Kind::allCases.end());
    EXPECT_EQ(kinds.size(), 12u);
    std::unordered_set<AnnotationColor> colors(AnnotationColor::allCases.begin(), AnnotationColor::allCases.end());
    EXPECT_EQ(colors.size(), 6u);
}

// The style a mark reports: the stroke for the first seven kinds, each other kind its own style,
// and the kind's default lettering when the mark has none.
TEST(AnnotationStyleTest, AMarkReportsTheStyleOfItsKind)
{
    CaptureMark base;
    base.stroke = {AnnotationColor::green, Width::thick};
    base.fillColor = AnnotationColor::orange;
    base.mosaicStyle = {AnnotationMosaicStyle::Mode::blur, AnnotationMosaicStyle::Level::fine};
    base.spotlightStyle = {AnnotationSpotlightStyle::Shade::deep};
    base.textFormat = {AnnotationTextFormat::Alignment::center, true, false};
    const AnnotationStyle stroke = AnnotationStyle::stroke(base.stroke);
    const AnnotationLettering black{AnnotationColor::black, LetteringSize::regular};
    const AnnotationLettering red{AnnotationColor::red, LetteringSize::regular};
    const AnnotationLettering own{AnnotationColor::white, LetteringSize::largest};

    struct Row {
        CaptureMark::Kind kind;
        std::optional<AnnotationLettering> lettering;
        AnnotationStyle style;
        bool usesStroke;
    };
    const Row rows[] = {
        {CaptureMark::Kind::arrow, std::nullopt, stroke, true},
        {CaptureMark::Kind::line, std::nullopt, stroke, true},
        {CaptureMark::Kind::rectangle, std::nullopt, stroke, true},
        {CaptureMark::Kind::ellipse, std::nullopt, stroke, true},
        {CaptureMark::Kind::pen, std::nullopt, stroke, true},
        {CaptureMark::Kind::highlighter, own, stroke, true},
        {CaptureMark::Kind::polygon, std::nullopt, stroke, true},
        {CaptureMark::Kind::mosaic, std::nullopt, AnnotationStyle::mosaic(base.mosaicStyle), false},
        {CaptureMark::Kind::cover, std::nullopt, AnnotationStyle::fill(AnnotationColor::orange), false},
        {CaptureMark::Kind::spotlight, std::nullopt, AnnotationStyle::spotlight(base.spotlightStyle), false},
        {CaptureMark::Kind::text, std::nullopt, AnnotationStyle::lettering(black, base.textFormat), false},
        {CaptureMark::Kind::text, own, AnnotationStyle::lettering(own, base.textFormat), false},
        {CaptureMark::Kind::number, std::nullopt, AnnotationStyle::lettering(red, std::nullopt), false},
        {CaptureMark::Kind::number, own, AnnotationStyle::lettering(own, std::nullopt), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind.value()));
        CaptureMark mark = base;
        mark.kind = row.kind;
        mark.letteringStyle = row.lettering;
        EXPECT_EQ(mark.style(), row.style);
        EXPECT_EQ(row.kind.usesStroke(), row.usesStroke);
    }
}

// A mark made without arguments is a fresh mark, and every one of the sixteen fields takes part
// in equality; polygons compare by their vertices.
TEST(AnnotationStyleTest, MarksAreFreshByDefaultAndEqualOverAllFields)
{
    const CaptureMark fresh;
    EXPECT_TRUE(fresh.text.isEmpty());
    EXPECT_EQ(fresh.number, 0);
    EXPECT_FALSE(fresh.polygon);
    EXPECT_TRUE(fresh.freehandPoints.empty());
    EXPECT_EQ(fresh.stroke, (AnnotationStroke{AnnotationColor::red, Width::medium}));
    EXPECT_FALSE(fresh.letteringStyle);
    EXPECT_EQ(fresh.fillColor, AnnotationColor(AnnotationColor::black));
    EXPECT_EQ(fresh.mosaicStyle,
              (AnnotationMosaicStyle{AnnotationMosaicStyle::Mode::pixelate, AnnotationMosaicStyle::Level::medium}));
    EXPECT_EQ(fresh.spotlightStyle.shade, AnnotationSpotlightStyle::Shade(AnnotationSpotlightStyle::Shade::medium));
    EXPECT_FALSE(fresh.customLineStyle);
    EXPECT_FALSE(fresh.lineShape);
    EXPECT_FALSE(fresh.hasFixedTextWidth);
    EXPECT_EQ(fresh.textFormat, (AnnotationTextFormat{AnnotationTextFormat::Alignment::left, false, true}));

    const std::optional<CapturePolygon> triangle = CapturePolygon::make({{0, 0}, {10, 0}, {0, 10}});
    ASSERT_TRUE(triangle);
    const std::vector<std::function<void(CaptureMark&)>> changes{
        [](CaptureMark& m) { m.kind = CaptureMark::Kind::ellipse; },
        [](CaptureMark& m) {
            m.start = {0, 1};
        },
        [](CaptureMark& m) {
            m.end = {1, 0};
        },
        [](CaptureMark& m) { m.text = QStringLiteral("a"); },
        [](CaptureMark& m) { m.number = 1; },
        [&](CaptureMark& m) { m.polygon = triangle; },
        [](CaptureMark& m) {
            m.freehandPoints = {{0, 0}};
        },
        [](CaptureMark& m) { m.stroke.width = Width::thin; },
        [](CaptureMark& m) {
            m.letteringStyle = AnnotationLettering{AnnotationColor::red, LetteringSize::regular};
        },
        [](CaptureMark& m) { m.fillColor = AnnotationColor::white; },
        [](CaptureMark& m) { m.mosaicStyle.mode = AnnotationMosaicStyle::Mode::blur; },
        [](CaptureMark& m) { m.spotlightStyle.shade = AnnotationSpotlightStyle::Shade::deep; },
        [](CaptureMark& m) { m.customLineStyle = AnnotationLineStyle{}; },
        [](CaptureMark& m) { m.lineShape = CaptureLineShape::polyline({}, false); },
        [](CaptureMark& m) { m.hasFixedTextWidth = true; },
        [](CaptureMark& m) { m.textFormat.bold = true; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        CaptureMark changed = fresh;
        changes[i](changed);
        EXPECT_NE(changed, fresh) << "field " << i;
    }

    CaptureMark a = fresh, b = fresh;
    a.polygon = CapturePolygon::make({{0, 0}, {10, 0}, {0, 10}});
    b.polygon = triangle;
    EXPECT_EQ(a, b);
}

TEST(AnnotationStyleTest, TitlesAreChineseUntranslatedAndEnglishWithTheTranslation)
{
    SimHost::Scope sim;
    const QStringList chinese{
        "箭头",       "直线",     "矩形",     "椭圆",     "画笔",     "荧光笔",   "锚点标注", "马赛克",       "实心遮挡",
        "聚光灯",     "文字标注", "步骤序号", "红色",     "橙色",     "绿色",     "蓝色",     "黑色",         "白色",
        "像素马赛克", "高斯模糊", "无箭头",   "起点箭头", "终点箭头", "双向箭头", "实心箭头", "空心箭头",     "开口箭头",
        "左对齐",     "居中对齐", "右对齐",   "直线",     "折线",     "曲线",     "开始截图", "识别屏幕文字",
    };
    EXPECT_EQ(allAnnotationTitles(), chinese);

    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    const QStringList english = allAnnotationTitles();
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    ASSERT_EQ(english.size(), chinese.size());
    for (qsizetype i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(english[i].isEmpty());
        EXPECT_NE(english[i], chinese[i]) << chinese[i].toStdString() << " has no English title";
    }
    EXPECT_EQ(english.first(), QStringLiteral("Arrow"));
}
