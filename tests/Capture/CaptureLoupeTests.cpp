#include "Capture/CaptureLoupe.h"
#include "Platform/Sim/SimHost.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

CaptureLoupeSample sampleOf(int r, int g, int b)
{
    CaptureLoupeSample s;
    s.rgb = {r, g, b};
    s.hex = QString::asprintf("#%02X%02X%02X", r, g, b);
    return s;
}

// 40 × 30 pixels, each with its own colour: red 6·x, green 8·y, blue 100.
QImage gradientImage()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image.setPixelColor(x, y, QColor(6 * x, 8 * y, 100));
    return image;
}

}  // namespace

TEST(CaptureLoupeTest, ColourTexts)
{
    struct Case {
        int r, g, b;
        CaptureColorFormat format;
        const char* text;
    };
    for (const Case& c : {
             Case{26, 43, 60, CaptureColorFormat::hex, "#1A2B3C"},
             Case{26, 43, 60, CaptureColorFormat::rgb, "rgb(26, 43, 60)"},
             Case{255, 0, 0, CaptureColorFormat::hsl, "hsl(0, 100%, 50%)"},
             Case{128, 128, 128, CaptureColorFormat::hsl, "hsl(0, 0%, 50%)"},
             Case{0, 0, 0, CaptureColorFormat::hsl, "hsl(0, 0%, 0%)"},
             // Red at the top, blue above green: a hue just under 360 rounds to 360 and shows as 0.
             Case{255, 0, 1, CaptureColorFormat::hsl, "hsl(0, 100%, 50%)"},
             Case{255, 0, 10, CaptureColorFormat::hsl, "hsl(358, 100%, 50%)"},
             Case{200, 100, 50, CaptureColorFormat::hsl, "hsl(20, 60%, 49%)"},
             Case{50, 200, 100, CaptureColorFormat::hsl, "hsl(140, 60%, 49%)"},
             Case{10, 20, 240, CaptureColorFormat::hsl, "hsl(237, 92%, 49%)"},
         })
        EXPECT_EQ(sampleOf(c.r, c.g, c.b).text(c.format), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(captureColorFormat(QStringLiteral("rgb")), CaptureColorFormat::rgb);
    EXPECT_EQ(rawValue(CaptureColorFormat::hsl), QStringLiteral("hsl"));
    for (const char* other : {"HEX", "", "hsla", " hex"}) EXPECT_FALSE(captureColorFormat(QString::fromUtf8(other))) << other;
}

TEST(CaptureLoupeTest, SamplesTheWindowAroundThePixel)
{
    const QImage image = gradientImage();
    QImage scratch = CaptureLoupeSample::makeScratch();
    ASSERT_EQ(scratch.bytesPerLine(), 60);
    // In the middle: every byte of the window is the photo's.
    const auto middle = CaptureLoupeSample::make(image, {20.9, 15.2}, &scratch);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->pixel, (Point{20.9, 15.2}));
    for (int row = 0; row < 15; ++row)
        for (int col = 0; col < 15; ++col)
            ASSERT_EQ(middle->image.pixelColor(col, row), image.pixelColor(13 + col, 8 + row)) << col << "," << row;
    EXPECT_EQ(middle->hex, QStringLiteral("#787864"));
    EXPECT_EQ(middle->color, QColor(120, 120, 100));
    // At the corner: black where the window leaves the photo, the pixel at column 7, row 7.
    const auto corner = CaptureLoupeSample::make(image, {0, 0}, &scratch);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->image.pixelColor(7, 7), image.pixelColor(0, 0));
    EXPECT_EQ(corner->image.pixelColor(8, 9), image.pixelColor(1, 2));
    EXPECT_EQ(corner->image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(corner->image.pixelColor(6, 14), QColor(Qt::black));
    EXPECT_EQ(corner->hex, QStringLiteral("#000064"));
    // The scratch image is reused but a sample keeps its own picture.
    EXPECT_EQ(middle->image.pixelColor(7, 7), QColor(120, 120, 100));
    // Without a scratch image one is made; a window off the photo gives nothing.
    EXPECT_EQ(CaptureLoupeSample::make(image, {39, 29}, nullptr)->hex, QStringLiteral("#EAE864"));
    EXPECT_FALSE(CaptureLoupeSample::make(image, {-8, 3}, &scratch));
    EXPECT_FALSE(CaptureLoupeSample::make(QImage(), {0, 0}, &scratch));
}

TEST(CaptureLoupeTest, OriginBesideThePointer)
{
    const Rect area(0, 0, 1000, 1000);
    const Size size{166, 218};
    struct Case {
        const char* name;
        Point pointer;
        std::vector<Rect> avoiding;
        double scale;
        std::optional<Point> expected;
    };
    for (const Case& c : {
             Case{"right and below", {500, 500}, {}, 1, Point{518, 264}},
             Case{"snapped up and down", {500.3, 500.3}, {}, 2, Point{518.5, 264}},
             Case{"left when the right is taken", {500, 500}, {Rect(600, 300, 10, 10)}, 1, Point{316, 264}},
             Case{"above when both lower ones are taken", {500, 500}, {Rect(0, 0, 1000, 270)}, 1, Point{518, 518}},
             Case{"right edge: pushed left, still below", {950, 500}, {}, 1, Point{834, 264}},
             Case{"bottom-right corner: left, on the bottom edge", {990, 10}, {}, 1, Point{806, 0}},
             // A card over all four positions: one point beyond its top, snapped at scale 2, the
             // nearest centre (the left candidate ties and comes later).
             Case{"beyond a card", {500, 500}, {Rect(300.3, 200.3, 400, 400)}, 2, Point{518, 601.5}},
             Case{"nothing fits", {500, 500}, {Rect(0, 0, 1000, 1000)}, 1, std::nullopt},
         })
        EXPECT_EQ(CaptureLoupe::origin(c.pointer, size, 18, area, c.avoiding, c.scale), c.expected) << c.name;
    EXPECT_FALSE(CaptureLoupe::origin({50, 50}, size, 18, Rect(0, 0, 165, 1000), {}, 1));
    EXPECT_FALSE(CaptureLoupe::origin({50, 50}, size, 18, Rect(0, 0, 1000, 217), {}, 1));
}

TEST(CaptureLoupeTest, FooterAndValueFollowTheObservedState)
{
    SimHost::Scope sim;
    CaptureLoupe loupe;
    EXPECT_TRUE(loupe.isHidden());
    EXPECT_TRUE(loupe.canCopy());
    const QImage image = gradientImage();
    loupe.updateSample(image, {2, 3});
    EXPECT_EQ(loupe.coordsLabel->text(), QStringLiteral("2, 3"));
    EXPECT_EQ(loupe.valueLabel->text(), QStringLiteral("#0C1864"));
    EXPECT_EQ(loupe.shortcutLabel->text(), QStringLiteral("C 复制"));
    EXPECT_EQ(loupe.formatShortcutLabel->text(), QStringLiteral("⇧ 格式"));
    loupe.setCopied(true);
    EXPECT_EQ(loupe.shortcutLabel->text(), QStringLiteral("已复制"));
    // The same pixel of the same photo keeps the sample (and the copied hint)…
    loupe.updateSample(image, {2, 3});
    EXPECT_TRUE(loupe.copied());
    // …a new pixel or a new format turns the hint back.
    loupe.updateSample(image, {4, 3});
    EXPECT_FALSE(loupe.copied());
    EXPECT_EQ(loupe.shortcutLabel->text(), QStringLiteral("C 复制"));
    loupe.setCopied(true);
    loupe.setColorFormat(CaptureColorFormat::rgb);
    EXPECT_EQ(loupe.shortcutLabel->text(), QStringLiteral("C 复制"));
    EXPECT_EQ(loupe.valueLabel->text(), QStringLiteral("rgb(24, 24, 100)"));
    // A past capture swapped in under the resting pointer is sampled again.
    QImage other = image.copy();
    other.fill(QColor(1, 2, 3));
    loupe.updateSample(other, {4, 3});
    EXPECT_EQ(loupe.valueLabel->text(), QStringLiteral("rgb(1, 2, 3)"));
    // During a drag both hints go.
    loupe.setCanCopy(false);
    EXPECT_TRUE(loupe.shortcutLabel->isHidden());
    EXPECT_TRUE(loupe.formatShortcutLabel->isHidden());
    loupe.setCanCopy(true);
    EXPECT_FALSE(loupe.shortcutLabel->isHidden());
    // No sample: empty texts.
    loupe.setSample(std::nullopt);
    EXPECT_EQ(loupe.coordsLabel->text(), QString());
    EXPECT_EQ(loupe.valueLabel->text(), QString());
    // Labels show plain text.
    EXPECT_EQ(loupe.valueLabel->textFormat(), Qt::PlainText);
}

TEST(CaptureLoupeTest, LayoutAndFontsBySize)
{
    SimHost::Scope sim;
    CaptureLoupe loupe;
    loupe.updateSample(gradientImage(), {20, 15});
    loupe.show();  // a hidden widget is laid out when it is shown
    struct Case {
        int n;
        int width;
        int valuePixels;
    };
    for (const Case& c : {Case{10, 166, 12}, Case{4, 151, 11}, Case{7, 151, 11}}) {
        const int height = 15 * c.n + 68;
        loupe.resize(c.width, height);
        EXPECT_EQ(loupe.valueLabel->font().pixelSize(), c.valuePixels) << c.n;
        const double side = 15.0 * c.n;
        EXPECT_EQ(loupe.gridFrame(), Rect(std::floor((c.width - side) / 2), 60, side, side)) << c.n;
        EXPECT_EQ(loupe.centreCell().width(), c.n);
        // From the bottom: footer around 14, the colour text around 32, the coordinates around 48.
        const auto middleFromBottom = [&](QLabel* l) { return height - l->geometry().center().y() - 0.5; };
        EXPECT_NEAR(middleFromBottom(loupe.valueLabel), 32, 1.5) << c.n;
        EXPECT_NEAR(middleFromBottom(loupe.coordsLabel), 48, 1.5) << c.n;
        EXPECT_NEAR(middleFromBottom(loupe.shortcutLabel), 14, 1.5) << c.n;
        EXPECT_EQ(loupe.shortcutLabel->geometry().right() + 1, c.width - 8);
        EXPECT_EQ(loupe.formatShortcutLabel->geometry().left(), 26);
    }
    EXPECT_EQ(CaptureLoupe::widgetRect(Rect(8, 8, 12, 12), 218), QRect(8, 198, 12, 12));
}

TEST(CaptureLoupeTest, DrawsPixelsUnsmoothedAndIsOneStaticText)
{
    SimHost::Scope sim;
    CaptureLoupe loupe;
    const QImage image = gradientImage();
    loupe.updateSample(image, {20, 15});
    loupe.resize(166, 218);
    loupe.show();
    const QImage shot = loupe.grab().toImage();
    // Cell (2, 3) of the grid, sampled at its centre and next to its edge: the photo's own colour.
    const QRect grid = CaptureLoupe::widgetRect(loupe.gridFrame(), 218);
    for (const QPoint inCell : {QPoint(5, 5), QPoint(1, 8)}) {
        const QPoint at = grid.topLeft() + QPoint(2 * 10, 3 * 10) + inCell;
        EXPECT_EQ(shot.pixelColor(at), image.pixelColor(13 + 2, 8 + 3)) << inCell.x();
    }
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&loupe);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("屏幕取色"));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("#787864"));
    EXPECT_EQ(a->childCount(), 0);
}
