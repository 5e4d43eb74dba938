#include "Capture/CaptureImage.h"

#include <gtest/gtest.h>

namespace {

// A photo of `pixels` covering `points`, filled with one colour.
CaptureImage photo(QSize pixels, Size points, QColor fill = Qt::white)
{
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(fill);
    return CaptureImage{image, points};
}

}  // namespace

TEST(CaptureImageTest, PixelRectTakesEveryTouchedPixelButNoneForRoundingNoise)
{
    // Scale 2: 288 × 180 pixels over 144 × 90 points.
    const CaptureImage image = photo({288, 180}, {144, 90});
    struct Case {
        const char* name;
        Rect points;
        Rect pixels;
    };
    const std::vector<Case> cases{
        {"edges between pixels go outwards", {10.25, 20, 100, 50}, {20, 40, 201, 100}},
        {"a reversed rectangle", {110.25, 70, -100, -50}, {20, 40, 201, 100}},
        {"clipped to the photo", {-10, -10, 20, 20}, {0, 160, 20, 20}},
        {"entirely outside", {200, 10, 10, 10}, Rect::zero()},
        {"a right edge just past a pixel", {0, 0, 100.000000005, 10}, {0, 160, 200, 20}},
        {"a left edge just before a pixel", {99.999999995, 0, 10.000000005, 10}, {200, 160, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.pixelRect(c.points), c.pixels);
    }
}

TEST(CaptureImageTest, RenderCutsToTheSelectionAndDrawsMarksAndThePolygon)
{
    // 40 × 40 pixels over 20 × 20 points; the top half red, the bottom half white.
    CaptureImage image = photo({40, 40}, {20, 20});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) image.image.setPixelColor(x, y, Qt::red);

    EXPECT_FALSE(image.render({30, 30, 5, 5}, {}, std::nullopt));

    // Without marks the cut pixels come back untouched: points (5, 5, 10, 10) are pixels (10, 10, 20, 20).
    const std::optional<QImage> plain = image.render({5, 5, 10, 10}, {}, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, image.image.copy(10, 10, 20, 20));

    // A black rectangle from (6, 6) to (14, 14) points: its left edge runs along crop column 2.
    CaptureMark mark;
    mark.start = {6, 6};
    mark.end = {14, 14};
    mark.stroke = {AnnotationColor::black, AnnotationStroke::Width::thin};
    const std::optional<QImage> marked = image.render({5, 5, 10, 10}, {mark}, std::nullopt);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->size(), QSize(20, 20));
    EXPECT_LT(QColor(marked->pixel(2, 15)).lightness(), 100);
    EXPECT_EQ(QColor(marked->pixel(10, 15)), QColor(Qt::white));  // inside, below the red half
    EXPECT_EQ(QColor(marked->pixel(10, 4)), QColor(Qt::red));

    // A triangle over the bottom-left half: the top-right corner becomes transparent.
    const std::optional<CapturePolygon> triangle = CapturePolygon::make({{0, 0}, {20, 0}, {0, 20}});
    ASSERT_TRUE(triangle);
    const std::optional<QImage> cut = image.render({0, 0, 20, 20}, {}, triangle);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), QSize(40, 40));
    EXPECT_EQ(qAlpha(cut->pixel(36, 3)), 0);
    EXPECT_EQ(qAlpha(cut->pixel(3, 36)), 255);
}

TEST(CaptureImageTest, PNGDataReadsBackAndANullImageHasNone)
{
    const CaptureImage image = photo({6, 4}, {3, 2}, Qt::blue);
    const std::optional<QByteArray> png = CaptureImage::pngData(image.image);
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png).pixelColor(5, 3), QColor(Qt::blue));
    EXPECT_FALSE(CaptureImage::pngData(QImage()));
}

TEST(CaptureImageTest, PixelsOfPointsAndTheKeyboardPointer)
{
    EXPECT_EQ(photo({2880, 1800}, {1440, 900}).pixelRect({10.25, 20, 100, 50}), Rect(20, 1660, 201, 100));

    const CaptureImage image = photo({8, 6}, {4, 3});  // scale 2
    struct PixelCase {
        const char* name;
        Point point;
        std::optional<Point> pixel;
    };
    const std::vector<PixelCase> pixels{
        {"right edge", {4, 0}, std::nullopt},
        {"bottom-left", {0, 0}, Point{0, 5}},
        {"top-left (the top edge is inside)", {0, 3}, Point{0, 0}},
        {"below", {1, -0.1}, std::nullopt},
        {"middle", {2.4, 1.6}, Point{4, 2}},
    };
    for (const PixelCase& c : pixels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.pixel(c.point), c.pixel);
    }

    // From the top row upwards stays in row 0; five to the left of column 2 stops at column 0.
    EXPECT_EQ(image.nudgedPointer({0.1, 3}, 0, 1), Point(0.25, 2.75));
    EXPECT_EQ(image.nudgedPointer({1.2, 1.2}, -5, 0), Point(0.25, 1.25));
    EXPECT_EQ(image.nudgedPointer({9, -4}, 1, -1), Point(3.75, 0.25));  // clamped into the photo first
}

TEST(CaptureImageTest, ImageIDsAreNotReused)
{
    qint64 first = 0;
    {
        const CaptureImage a = photo({4, 4}, {4, 4});
        first = a.imageID();
        EXPECT_EQ(CaptureImage(a).imageID(), first);
    }
    const CaptureImage b = photo({4, 4}, {4, 4});
    EXPECT_NE(b.imageID(), first);
}
