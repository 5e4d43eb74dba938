#include "Capture/CaptureImage.h"
#include "Capture/CaptureTextLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CaptureMark textMark(const QString& text, double layoutWidth,
                     AnnotationTextFormat::Alignment alignment = AnnotationTextFormat::Alignment::left)
{
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::text;
    mark.start = {10, 100};
    mark.end = {10 + layoutWidth + 10, 100};
    mark.text = text;
    mark.textFormat.alignment = alignment;
    return mark;
}

CaptureMark numberMark(int number, AnnotationLettering::Size size)
{
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::number;
    mark.start = {50, 50};
    mark.number = number;
    mark.letteringStyle = AnnotationLettering{AnnotationColor::red, size};
    return mark;
}

}  // namespace

TEST(CaptureTextLayoutTest, TextBoxSizes)
{
    // Empty, left-aligned at 18: 1 + 10 wide, ⌈21.96⌉ + 6 high; centred: W + 10.
    EXPECT_EQ(textMark(QString(), 199).bounds(), Rect(10, 100 - 28, 11, 28));
    EXPECT_EQ(textMark(QString(), 199, AnnotationTextFormat::Alignment::center).bounds().width(), 209);

    // A trailing line break adds one line.
    const double one = textMark(QStringLiteral("Hello"), 199).bounds().height();
    const double two = textMark(QStringLiteral("Hello\n"), 199).bounds().height();
    const double twoCRLF = textMark(QStringLiteral("Hello\r\nWorld"), 199).bounds().height();
    EXPECT_GT(two, one + 15);
    EXPECT_EQ(two, twoCRLF);

    // `end` left of `start`: W = 1, and the text wraps anywhere.
    CaptureMark reversed = textMark(QStringLiteral("ab"), 0);
    reversed.end = {0, 100};
    EXPECT_DOUBLE_EQ(CaptureTextLayout::layoutWidth(reversed), 1);
    EXPECT_EQ(reversed.bounds().width(), 11);

    // A long word wraps within W.
    const Rect wrapped = textMark(QStringLiteral("长文字长文字长文字长文字"), 60).bounds();
    EXPECT_LE(wrapped.width(), 70);
    EXPECT_GT(wrapped.height(), 50);
}

TEST(CaptureTextLayoutTest, MeasurementsAreCachedByWhatChangesThem)
{
    EXPECT_EQ(CaptureTextLayout::measureKey(18, false, 199, QStringLiteral("Hello")), QStringLiteral("18|0|1990|Hello"));
    EXPECT_EQ(CaptureTextLayout::measureKey(12, true, 0.25, QStringLiteral("x")), QStringLiteral("12|1|3|x"));

    // The cache is the process's: a text no earlier run measured, so that the first look is a miss.
    static int run = 0;
    CaptureMark mark = textMark(QStringLiteral("cache probe 缓存 %1").arg(++run), 199);
    const int unmeasured = CaptureTextLayout::measurementCount();
    (void)mark.bounds();
    const int before = CaptureTextLayout::measurementCount();
    EXPECT_EQ(before, unmeasured + 1);
    mark.letteringStyle = AnnotationLettering{AnnotationColor::blue, AnnotationLettering::Size::regular};
    mark.textFormat.alignment = AnnotationTextFormat::Alignment::right;
    mark = mark.translated(33, -7);
    (void)mark.bounds();
    EXPECT_EQ(CaptureTextLayout::measurementCount(), before);
    mark.textFormat.bold = true;
    (void)mark.bounds();
    EXPECT_EQ(CaptureTextLayout::measurementCount(), before + 1);
}

TEST(CaptureTextLayoutTest, BadgeSizes)
{
    EXPECT_EQ(numberMark(7, AnnotationLettering::Size::regular).bounds(), Rect(37, 37, 26, 26));
    const CaptureMark hundred = numberMark(100, AnnotationLettering::Size::small);
    const Rect pill = hundred.bounds();
    EXPECT_EQ(pill.height(), 18);
    EXPECT_EQ(pill.width(), std::ceil(CaptureTextLayout::numberGlyphBounds(hundred).width() + 7.8));
    EXPECT_GT(pill.width(), 18);
    EXPECT_DOUBLE_EQ(pill.midX(), 50);
}

TEST(CaptureTextLayoutTest, BackgroundInkContrastsWithTheLettering)
{
    for (AnnotationColor::Case colour : AnnotationColor::allCases) {
        SCOPED_TRACE(int(colour));
        const QColor ink = AnnotationColor(colour).contrastingInk();
        EXPECT_EQ(ink, colour == AnnotationColor::black ? QColor(Qt::white) : QColor(Qt::black));
    }
}

TEST(CaptureTextLayoutTest, DrawnTextStaysInsideItsBox)
{
    // On a 2× mid-grey photo, texts with and without background: no changed pixel outside bounds.
    QImage pixels(240, 240, QImage::Format_ARGB32);
    pixels.fill(QColor(128, 128, 128));
    const CaptureImage photo{pixels, {120, 120}};
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        CaptureMark mark = textMark(QStringLiteral("Hello 你好\nWorld"), 70);
        mark.textFormat.showsBackground = background;
        mark.letteringStyle = AnnotationLettering{AnnotationColor::white, AnnotationLettering::Size::regular};
        const Rect box = mark.bounds();
        const QImage drawn = *photo.render({0, 0, 120, 120}, {mark}, std::nullopt);
        int changedInside = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const bool changed = drawn.pixel(x, y) != pixels.pixel(x, y);
                const Point centre{(x + 0.5) / 2, 120 - (y + 0.5) / 2};
                if (box.contains(centre))
                    changedInside += changed;
                else
                    ASSERT_FALSE(changed) << x << "," << y;
            }
        EXPECT_GT(changedInside, 100);
    }
}
