#include "ClipboardStore/ClipboardImage.h"

#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace image_tests {

using namespace image_fixtures;

QImage decodePNG(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

std::optional<Size> sizeOf(double w, double h) { return Size{w, h}; }

}  // namespace image_tests

using namespace image_tests;

TEST(ClipboardImage, OnlyGIFContentWithMoreThanOneFrameIsAnimated)
{
    const QByteArray gifWithPNGName = gif(2);
    struct Case {
        const char* what;
        QByteArray data;
        bool animated;
    };
    const Case cases[] = {
        {"two frames", gifWithPNGName, true},
        {"one frame", gif(1), false},
        {"PNG", encode(halves(2, 2), "png"), false},
        {"garbage", QByteArray("GIF89a garbage"), false},
        {"nothing", QByteArray(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipboardImage::isAnimatedGIF(c.data), c.animated) << c.what;
}

TEST(ClipboardImage, SizeIsReadFromTheHeaderAndTurnedByTheOrientation)
{
    const QImage wide = halves(4000, 3000);
    QByteArray zeroWidth = encode(halves(4, 3), "png");
    zeroWidth.replace(16, 4, QByteArray(4, '\0'));  // IHDR width
    struct Case {
        const char* what;
        QByteArray data;
        std::optional<Size> size;
    };
    const Case cases[] = {
        {"PNG", encode(halves(4, 3), "png"), sizeOf(4, 3)},
        {"JPEG turned a quarter (EXIF 6)", jpegWithOrientation(wide, 6), sizeOf(3000, 4000)},
        {"JPEG upside down (EXIF 3)", jpegWithOrientation(halves(40, 30), 3), sizeOf(40, 30)},
        {"TIFF turned a quarter", encode(halves(8, 2), "tiff", QImageIOHandler::TransformationRotate90), sizeOf(2, 8)},
        {"zero width", zeroWidth, std::nullopt},
        {"garbage", QByteArray("not an image at all"), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipboardImage::size(c.data), c.size) << c.what;
}

TEST(ClipboardImage, PNGFromTIFFStandsUprightAndKeepsOnlyAStatedResolutionOtherThan72)
{
    QImage at144 = halves(6, 4);
    at144.setDotsPerMeterX(5669);
    at144.setDotsPerMeterY(5669);
    const auto png144 = ClipboardImage::png(encode(at144, "tiff"));
    ASSERT_TRUE(png144);
    EXPECT_TRUE(png144->contains("pHYs"));
    EXPECT_EQ(decodePNG(*png144).dotsPerMeterX(), 5669);

    QImage at72 = halves(6, 4);
    at72.setDotsPerMeterX(2835);
    at72.setDotsPerMeterY(2835);
    const auto png72 = ClipboardImage::png(encode(at72, "tiff"));
    ASSERT_TRUE(png72);
    EXPECT_FALSE(png72->contains("pHYs"));
    EXPECT_EQ(decodePNG(*png72).size(), QSize(6, 4));

    // Stored on its side with the orientation to turn it back: the PNG holds the upright pixels.
    const QImage upright = halves(6, 4);
    const QImage sideways = upright.transformed(QTransform().rotate(-90));
    const auto turned = ClipboardImage::png(encode(sideways, "tiff", QImageIOHandler::TransformationRotate90));
    ASSERT_TRUE(turned);
    const QImage result = decodePNG(*turned);
    ASSERT_EQ(result.size(), QSize(6, 4));
    EXPECT_EQ(result.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(result.pixel(5, 3), qRgb(0, 0, 255));
    EXPECT_EQ(ClipboardImage::size(*turned), sizeOf(6, 4));

    EXPECT_FALSE(ClipboardImage::png(QByteArray("garbage")));
}

TEST(ClipboardImage, ASmallFileDeclaringAHugeImageIsNotDecodedButItsSizeIsRead)
{
    const QByteArray png = pixelBomb();
    EXPECT_LT(png.size(), 200'000);
    EXPECT_EQ(ClipboardImage::size(png), sizeOf(30000, 30000));
    EXPECT_FALSE(ClipboardImage::png(png));
}
