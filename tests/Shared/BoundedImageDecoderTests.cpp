#include "Shared/BoundedImageDecoder.h"

#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace image_fixtures;

TEST(BoundedImageDecoder, ScalesToTheLongestSideAndStandsUpright)
{
    struct Case {
        const char* what;
        QByteArray data;
        int maxPixelSize;
        QSize size;
    };
    const Case cases[] = {
        {"JPEG at a row's size", encode(halves(4000, 3000), "jpeg"), 400, QSize(400, 300)},
        {"PNG at a preview's size", encode(halves(4000, 3000), "png"), 1024, QSize(1024, 768)},
        {"JPEG turned a quarter (EXIF 6)", jpegWithOrientation(halves(4000, 3000), 6), 400, QSize(300, 400)},
        {"TIFF turned a quarter at full size", encode(halves(40, 30), "tiff", QImageIOHandler::TransformationRotate90), 0,
         QSize(30, 40)},
        {"never enlarged", encode(halves(40, 30), "png"), 400, QSize(40, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = BoundedImageDecoder::decode(c.data, c.maxPixelSize);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size);
    }

    // Turned upright: the red half stored on the left is on top after a quarter turn clockwise.
    const auto turned = BoundedImageDecoder::decode(jpegWithOrientation(halves(400, 300), 6), 100);
    ASSERT_TRUE(turned);
    EXPECT_GT(qRed(turned->pixel(37, 5)), 200);
    EXPECT_GT(qBlue(turned->pixel(37, 95)), 200);
}

TEST(BoundedImageDecoder, RefusesWhatItCannotOrMustNotDecode)
{
    TempFolder temp;
    const QString bombPath = temp.path() + QStringLiteral("/bomb.png");
    QFile file(bombPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pixelBomb());
    file.close();

    EXPECT_FALSE(BoundedImageDecoder::decodeFile(bombPath));
    EXPECT_FALSE(BoundedImageDecoder::decodeFile(bombPath, 400));
    EXPECT_FALSE(BoundedImageDecoder::decode(pixelBomb(), 400));
    EXPECT_FALSE(BoundedImageDecoder::decodeFile(temp.path() + QStringLiteral("/missing.png")));
    EXPECT_FALSE(BoundedImageDecoder::decode(QByteArray("garbage")));
    EXPECT_FALSE(BoundedImageDecoder::decode(QByteArray()));
    // Headers that declare too much: a PNG, and a GIF whose 1 × 1 frames sit on a screen of
    // 60,138 × 60,138 pixels (Qt's reader allocates each frame at the size of the screen).
    EXPECT_FALSE(BoundedImageDecoder::decode(pngHeaderClaiming(100000, 100000)));
    QByteArray wideScreen = gif(1);
    wideScreen[6] = wideScreen[7] = wideScreen[8] = wideScreen[9] = char(0xea);
    EXPECT_FALSE(BoundedImageDecoder::decode(wideScreen));
    EXPECT_TRUE(BoundedImageDecoder::decode(gif(1)));

    // An 8K screenshot is over Qt's own default allocation limit but within the bound.
    QImage screenshot(7680, 4320, QImage::Format_RGB32);
    screenshot.fill(Qt::gray);
    const auto large = BoundedImageDecoder::decode(encode(screenshot, "png"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(7680, 4320));
}

// A thumbnail of a large PNG or JPEG is decoded at its own size: the full-size bitmap (48 MB for
// 4000 × 3000) is never made. Qt refuses bitmaps over its allocation limit, so with the limit
// lowered under the full size only a decode that scales while reading succeeds.
TEST(BoundedImageDecoder, ScaledDecodesNeverMakeTheFullSizeBitmap)
{
    const QImage picture = halves(4000, 3000);
    struct Case {
        const char* format;
        QByteArray data;
    };
    const Case cases[] = {{"png", encode(picture, "png")}, {"jpeg", encode(picture, "jpeg")}};

    ASSERT_TRUE(BoundedImageDecoder::decode(encode(halves(4, 3), "png")));  // the decoder's own limit is set
    struct LimitGuard {
        int raised = QImageReader::allocationLimit();
        ~LimitGuard() { QImageReader::setAllocationLimit(raised); }
    } guard;
    QImageReader::setAllocationLimit(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto image = BoundedImageDecoder::decode(c.data, 400);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(400, 300));
        EXPECT_GT(qRed(image->pixel(50, 150)), 200);
        EXPECT_GT(qBlue(image->pixel(350, 150)), 200);
    }
}
