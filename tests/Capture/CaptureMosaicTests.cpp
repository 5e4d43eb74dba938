#include "Capture/CaptureCache.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureMosaic.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// A photo of `pixels` over `points` with a pattern of coloured stripes.
CaptureImage stripes(QSize pixels, Size points, QRgb a = qRgb(200, 30, 30), QRgb b = qRgb(20, 40, 220))
{
    QImage image(pixels, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) image.setPixel(x, y, ((x / 3 + y / 5) % 2) ? a : b);
    return {image, points};
}

CaptureMark mosaic(Rect r, AnnotationMosaicStyle::Mode mode, AnnotationMosaicStyle::Level level)
{
    CaptureMark mark;
    mark.kind = CaptureMark::Kind::mosaic;
    mark.start = r.origin;
    mark.end = {r.maxX(), r.maxY()};
    mark.mosaicStyle = {mode, level};
    return mark;
}

CaptureMark spotlight(Rect r, AnnotationSpotlightStyle::Shade shade)
{
    CaptureMark mark = mosaic(r, {}, {});
    mark.kind = CaptureMark::Kind::spotlight;
    mark.spotlightStyle.shade = shade;
    return mark;
}

}  // namespace

TEST(CaptureMosaicTest, TileSizes)
{
    using Level = AnnotationMosaicStyle::Level;
    using Mode = AnnotationMosaicStyle::Mode;
    struct Case {
        const char* name;
        CaptureImage photo;
        Rect rect;
        AnnotationMosaicStyle style;
        QSize tile;
    };
    const std::vector<Case> cases{
        {"level 10 at 2×: 20-pixel blocks",
         stripes({400, 400}, {200, 200}),
         {10, 10, 100, 50},
         {Mode::pixelate, Level::medium},
         {10, 5}},
        {"level 10 at 1×: 10-pixel blocks",
         stripes({200, 200}, {200, 200}),
         {10, 10, 100, 50},
         {Mode::pixelate, Level::medium},
         {10, 5}},
        {"level 6 at 1× keeps 6", stripes({200, 200}, {200, 200}), {0, 0, 60, 31}, {Mode::pixelate, Level::fine}, {10, 6}},
        {"a blur over 1000 × 500 pixels works at 240 × 120",
         stripes({1000, 600}, {1000, 600}),
         {0, 0, 1000, 500},
         {Mode::blur, Level::coarse},
         {240, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CaptureMosaic::Tile> tile = CaptureMosaic::mosaicTileImage(c.photo, c.rect, c.style);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->image.size(), c.tile);
    }
    EXPECT_FALSE(CaptureMosaic::mosaicTileImage(stripes({10, 10}, {10, 10}), {20, 20, 5, 5}, {}));
}

TEST(CaptureMosaicTest, AFractionalMoveWithinThePixelsReusesTheTile)
{
    const CaptureImage photo = stripes({100, 100}, {100, 100});
    ASSERT_TRUE(CaptureMosaic::mosaicTileImage(photo, {10.2, 10.2, 30.5, 20.5}, {}));
    const int made = CaptureMosaic::tileCreationCount();
    ASSERT_TRUE(CaptureMosaic::mosaicTileImage(photo, {10.4, 10.1, 30.5, 20.5}, {}));
    EXPECT_EQ(CaptureMosaic::tileCreationCount(), made);
    ASSERT_TRUE(CaptureMosaic::mosaicTileImage(photo, {11.4, 10.1, 30.5, 20.5}, {}));
    EXPECT_EQ(CaptureMosaic::tileCreationCount(), made + 1);
}

TEST(CaptureMosaicTest, WithoutABackdropTheAreaIsGrey)
{
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, 20));
    mosaic({5, 5, 10, 10}, {}, {}).draw(painter, nullptr);
    painter.end();
    const QRgb grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.9f).rgba();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            const QRgb p = canvas.pixelColor(x, y).rgba();
            if (inside) {
                ASSERT_NEAR(qAlpha(p), qAlpha(grey), 1);
                ASSERT_NEAR(qRed(p), qRed(grey), 1);
            } else {
                ASSERT_EQ(qAlpha(p), 0) << x << "," << y;
            }
        }
}

TEST(CaptureMosaicTest, AFlatColourBlursToItselfUpToTheEdges)
{
    QImage flat(64, 48, QImage::Format_ARGB32);
    flat.fill(qRgb(90, 160, 30));
    const QImage blurred = CaptureMosaic::gaussianBlur(flat, 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(blurred.pixel(x, y), qRgb(90, 160, 30)) << x << "," << y;
}

TEST(CaptureMosaicTest, BlurMatchesImageMagickWithClampedEdges)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const CaptureImage photo = stripes({64, 48}, {64, 48});
    QImage source = photo.image.convertToFormat(QImage::Format_RGBA8888);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.raw"));
    const QString out = dir.filePath(QStringLiteral("out.raw"));
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(source.constBits()), source.sizeInBytes());
    }
    const double sigma = 3;
    QProcess process;
    process.start(convert, {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("-depth"), QStringLiteral("8"),
                            QStringLiteral("rgba:") + in, QStringLiteral("-virtual-pixel"), QStringLiteral("edge"),
                            QStringLiteral("-blur"), QStringLiteral("0x%1").arg(sigma), QStringLiteral("rgba:") + out});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray theirs = result.readAll();
    ASSERT_EQ(theirs.size(), 64 * 48 * 4);
    const QImage ours = CaptureMosaic::gaussianBlur(photo.image, sigma).convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    for (int i = 0; i < theirs.size(); ++i) worst = std::max(worst, std::abs(int(uchar(theirs[i])) - int(ours.constBits()[i])));
    EXPECT_LE(worst, 2);
}

TEST(CaptureMosaicTest, ALaterPhotoNeverShowsAnEarlierPhotosTile)
{
    // Photo A rendered with a mosaic, A dropped, then B of the same size: B's result holds only B's colours.
    const CaptureMark mark = mosaic({4, 4, 24, 16}, {}, AnnotationMosaicStyle::Level::fine);
    {
        const CaptureImage a = stripes({32, 32}, {32, 32}, qRgb(255, 0, 0), qRgb(255, 0, 0));
        ASSERT_TRUE(a.render({0, 0, 32, 32}, {mark}, std::nullopt));
    }
    const CaptureImage b = stripes({32, 32}, {32, 32}, qRgb(0, 255, 0), qRgb(0, 255, 0));
    const QImage rendered = *b.render({0, 0, 32, 32}, {mark}, std::nullopt);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(rendered.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
}

TEST(CaptureMosaicTest, SpotlightVeil)
{
    // A mid-grey 40 × 40 photo at scale 1.
    QImage pixels(40, 40, QImage::Format_ARGB32);
    pixels.fill(qRgb(200, 200, 200));
    const CaptureImage photo{pixels, {40, 40}};
    const Rect all(0, 0, 40, 40);
    const auto veiled = [](double shade) { return int(std::lround(200 * (1 - shade))); };

    // One spotlight, points (10, 10)–(30, 30): its inside untouched, the rest darkened by 50 %,
    // a white ring along the hole.
    const QImage one = *photo.render(all, {spotlight({10, 10, 20, 20}, AnnotationSpotlightStyle::Shade::medium)}, std::nullopt);
    EXPECT_EQ(one.pixel(20, 20), qRgb(200, 200, 200));
    EXPECT_NEAR(qRed(one.pixel(2, 2)), veiled(0.5), 1);
    EXPECT_GT(qRed(one.pixel(20, 10)), qRed(one.pixel(20, 5)));  // the ring on the top edge
    EXPECT_GT(qRed(one.pixel(20, 10)), veiled(0.5) + 20);

    // Two overlapping: the overlap is veiled again, at the later shade.
    const QImage two = *photo.render(all,
                                     {spotlight({5, 5, 20, 20}, AnnotationSpotlightStyle::Shade::light),
                                      spotlight({15, 15, 20, 20}, AnnotationSpotlightStyle::Shade::deep)},
                                     std::nullopt);
    EXPECT_NEAR(qRed(two.pixel(20, 20)), veiled(0.8), 1);  // the overlap, points (15..25)
    EXPECT_EQ(two.pixel(10, 30), qRgb(200, 200, 200));  // only in the first
    EXPECT_NEAR(qRed(two.pixel(37, 37)), veiled(0.8), 1);  // in neither

    // Partly outside: a hole only for the inside part; wholly outside: none.
    const QImage partly = *photo.render({0, 0, 20, 20}, {spotlight({10, 10, 30, 30}, AnnotationSpotlightStyle::Shade::dark)},
                                        std::nullopt);
    EXPECT_EQ(partly.size(), QSize(20, 20));
    EXPECT_EQ(partly.pixel(15, 5), qRgb(200, 200, 200));
    EXPECT_NEAR(qRed(partly.pixel(3, 15)), veiled(0.65), 1);
    const QImage outside = *photo.render({0, 0, 20, 20}, {spotlight({25, 25, 10, 10}, AnnotationSpotlightStyle::Shade::dark)},
                                         std::nullopt);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_NEAR(qRed(outside.pixel(x, y)), veiled(0.65), 1);
}

TEST(CaptureCacheTest, DropsTheEntryUsedLongestAgo)
{
    CaptureCache<int> cache(2);
    cache.setObject(QStringLiteral("a"), 1);
    cache.setObject(QStringLiteral("b"), 2);
    EXPECT_EQ(cache.object(QStringLiteral("a")), 1);  // "b" is now the oldest
    cache.setObject(QStringLiteral("c"), 3);
    EXPECT_FALSE(cache.object(QStringLiteral("b")));
    EXPECT_EQ(cache.object(QStringLiteral("a")), 1);
    EXPECT_EQ(cache.object(QStringLiteral("c")), 3);
    cache.setObject(QStringLiteral("c"), 4);  // replacing keeps the count
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.object(QStringLiteral("c")), 4);
}

TEST(CaptureMosaicTest, RenderingFromSeveralThreadsAgreesWithTheMainThread)
{
    // The tile and text caches are shared: threads rendering the same capture get the same image.
    const CaptureImage photo = stripes({96, 64}, {48, 32});
    std::vector<CaptureMark> marks{mosaic({2, 2, 20, 10}, AnnotationMosaicStyle::Mode::blur, AnnotationMosaicStyle::Level::fine),
                                   mosaic({24, 2, 20, 10}, {}, AnnotationMosaicStyle::Level::fine)};
    CaptureMark text;
    text.kind = CaptureMark::Kind::text;
    text.start = {4, 30};
    text.end = {44, 30};
    text.text = QStringLiteral("线程 thread");
    marks.push_back(text);
    std::vector<QImage> results(4);
    std::vector<std::thread> threads;
    for (QImage& result : results)
        threads.emplace_back([&photo, &marks, &result] {
            result = photo.render({0, 0, 48, 32}, marks, std::nullopt).value_or(QImage());
        });
    for (std::thread& thread : threads) thread.join();
    const QImage expected = *photo.render({0, 0, 48, 32}, marks, std::nullopt);
    for (const QImage& result : results) EXPECT_EQ(result, expected);
}
