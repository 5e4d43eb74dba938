#include "ClipboardStore/ClipboardImageCache.h"

#include "ImageCacheTestSupport.h"
#include "support/ImageFixtures.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Cache = ClipboardImageCache;
using image_cache_support::HeldDecoder;
using image_cache_support::spinUntil;

struct Delivery {
    bool delivered = false;
    std::optional<QImage> image;
    Cache::Completion sink()
    {
        return [this](std::optional<QImage> result) {
            delivered = true;
            image = std::move(result);
        };
    }
};

QUrl fileUrl(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/history/blobs/") + name); }

}  // namespace

TEST(ClipboardImageCache, DecodesUprightToTheSizeOfTheCacheAndCostsItsBitmap)
{
    using namespace image_fixtures;
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QImage large = halves(4000, 3000);
    const QUrl png = write(QStringLiteral("a.png"), encode(large, "png"));
    const QUrl turned = write(QStringLiteral("b.jpeg"), jpegWithOrientation(large, 6));
    const QUrl animated = write(QStringLiteral("c.gif"), gif(3));
    const QUrl bomb = write(QStringLiteral("d.png"), pixelBomb());
    const QUrl garbage = write(QStringLiteral("e.png"), QByteArray("not an image"));

    struct Case {
        const char* name;
        QUrl url;
        Cache::Size size;
        QSize expected;  // empty: no image
    };
    const Case cases[] = {
        {"row", png, Cache::Size::row, {400, 300}},
        {"preview", png, Cache::Size::preview, {1024, 768}},
        {"turned by EXIF", turned, Cache::Size::row, {300, 400}},
        {"animated GIF's first frame", animated, Cache::Size::row, {1, 1}},
        {"declared 30000 x 30000", bomb, Cache::Size::preview, {}},
        {"garbage", garbage, Cache::Size::row, {}},
        {"missing file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))), Cache::Size::row, {}},
    };
    // Rows and previews never make the full-size bitmap of a large picture (48 MB here): Qt
    // refuses bitmaps over its allocation limit, lowered under that size while the cases run.
    ASSERT_TRUE(Cache::thumbnail(png, 4));  // the decoder's own limit is set
    struct LimitGuard {
        int raised = QImageReader::allocationLimit();
        ~LimitGuard() { QImageReader::setAllocationLimit(raised); }
    } guard;
    QImageReader::setAllocationLimit(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cache cache(c.size);
        Delivery got;
        cache.load(c.url, got.sink());
        ASSERT_TRUE(spinUntil([&] { return got.delivered; }));
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(got.image);
            EXPECT_EQ(cache.totalCost(), 0);
            continue;
        }
        ASSERT_TRUE(got.image);
        EXPECT_EQ(got.image->size(), c.expected);
        EXPECT_EQ(cache.totalCost(), qint64(got.image->bytesPerLine()) * got.image->height());
        if (c.url == turned) {
            // The red half stood on the left of the stored image; turned upright it is on top.
            EXPECT_EQ(QColor(got.image->pixel(150, 20)).red() > 200, true);
            EXPECT_EQ(QColor(got.image->pixel(150, 380)).blue() > 200, true);
        }
    }
}

TEST(ClipboardImageCache, ACachedImageIsDeliveredAtOnceAcrossExtensionsUntilRemoved)
{
    auto decoder = std::make_shared<HeldDecoder>();
    Cache cache(Cache::Size::row, HeldDecoder::of(decoder));
    Delivery first;
    cache.load(fileUrl(QStringLiteral("item.tiff")), first.sink());
    ASSERT_TRUE(spinUntil([&] { return first.delivered; }));
    ASSERT_TRUE(first.image);

    // The PNG that replaced the TIFF shares the entry: no decode, delivered before load returns.
    Delivery second;
    cache.load(fileUrl(QStringLiteral("item.png")), second.sink());
    EXPECT_TRUE(second.delivered);
    EXPECT_EQ(decoder->calls, 1);
    EXPECT_TRUE(cache.cached(fileUrl(QStringLiteral("item.png"))));
    EXPECT_FALSE(cache.cached(fileUrl(QStringLiteral("other.png"))));

    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "removeAll" : "remove");
        const int before = decoder->calls;
        if (all)
            cache.removeAll();
        else
            cache.remove(fileUrl(QStringLiteral("item.tiff")));
        EXPECT_FALSE(cache.cached(fileUrl(QStringLiteral("item.png"))));
        Delivery again;
        cache.load(fileUrl(QStringLiteral("item.png")), again.sink());
        EXPECT_FALSE(again.delivered);
        ASSERT_TRUE(spinUntil([&] { return again.delivered; }));
        EXPECT_EQ(decoder->calls, before + 1);
    }
}

TEST(ClipboardImageCache, EntriesBeyondTheCostLimitAreEvicted)
{
    // 400 x 400 ARGB32 costs 640,000 bytes: 26 fit into 16 MiB, the 27th pushes the oldest out.
    auto decoder = std::make_shared<HeldDecoder>();
    Cache cache(Cache::Size::row, HeldDecoder::of(decoder));
    for (int i = 0; i < 27; ++i) {
        Delivery got;
        cache.load(fileUrl(QStringLiteral("%1.png").arg(i)), got.sink());
        ASSERT_TRUE(spinUntil([&] { return got.delivered; }));
    }
    EXPECT_LE(cache.totalCost(), Cache::costLimit(Cache::Size::row));
    EXPECT_EQ(cache.totalCost(), 26 * 640'000);
    EXPECT_FALSE(cache.cached(fileUrl(QStringLiteral("0.png"))));
    EXPECT_TRUE(cache.cached(fileUrl(QStringLiteral("26.png"))));
    EXPECT_EQ(Cache::costLimit(Cache::Size::preview), 8'388'608);
}

TEST(ClipboardImageCache, CancelledOrRemovedLoadsNeitherCacheNorDeliverAnImage)
{
    // One decode at a time (preview), so completions arrive in the order the loads were made and a
    // later load's delivery proves the earlier ones have been settled.
    struct Case {
        const char* name;
        std::function<void(Cache&, const Cache::Load&)> interrupt;
        bool delivered;  // with no image
        int decodes;  // the queued load's decode never starts once cancelled
    };
    const Case cases[] = {
        {"cancelled", [](Cache&, const Cache::Load& load) { load.cancel(); }, false, 2},
        {"removed", [](Cache& cache, const Cache::Load&) { cache.remove(fileUrl(QStringLiteral("a.png"))); }, true, 3},
        {"all removed", [](Cache& cache, const Cache::Load&) { cache.removeAll(); }, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_shared<HeldDecoder>();
        decoder->held = true;
        Cache cache(Cache::Size::preview, HeldDecoder::of(decoder));
        Delivery running, queued, last;
        const Cache::Load load = cache.load(fileUrl(QStringLiteral("a.png")), running.sink());
        const Cache::Load waiting = cache.load(fileUrl(QStringLiteral("a.jpeg")), queued.sink());
        ASSERT_TRUE(spinUntil([&] { return decoder->calls == 1; }));
        c.interrupt(cache, load);
        c.interrupt(cache, waiting);
        cache.load(fileUrl(QStringLiteral("b.png")), last.sink());
        decoder->release();
        ASSERT_TRUE(spinUntil([&] { return last.delivered; }));
        EXPECT_EQ(running.delivered, c.delivered);
        EXPECT_EQ(queued.delivered, c.delivered);
        EXPECT_FALSE(running.image);
        EXPECT_FALSE(queued.image);
        EXPECT_FALSE(cache.cached(fileUrl(QStringLiteral("a.png"))));
        EXPECT_TRUE(last.image);
        EXPECT_EQ(decoder->calls, c.decodes);
    }
}

TEST(ClipboardImageCache, APreDecodeServesTheFirstLoadOfItsFile)
{
    auto decoder = std::make_shared<HeldDecoder>();
    decoder->held = true;
    Cache cache(Cache::Size::row, HeldDecoder::of(decoder));
    cache.prepareForOpening(fileUrl(QStringLiteral("a.tiff")));
    cache.prepareForOpening(fileUrl(QStringLiteral("a.png")));  // same key: already in flight
    EXPECT_TRUE(cache.isOpening());
    Delivery got;
    cache.load(fileUrl(QStringLiteral("a.tiff")), got.sink());
    decoder->release();
    ASSERT_TRUE(spinUntil([&] { return got.delivered; }));
    EXPECT_TRUE(got.image);
    EXPECT_EQ(decoder->calls, 1);
    EXPECT_FALSE(cache.isOpening());
    EXPECT_TRUE(cache.cached(fileUrl(QStringLiteral("a.png"))));

    // Cached already: nothing to pre-decode. No URL cancels the one in flight.
    cache.prepareForOpening(fileUrl(QStringLiteral("a.png")));
    EXPECT_FALSE(cache.isOpening());
    cache.prepareForOpening(fileUrl(QStringLiteral("b.png")));
    EXPECT_TRUE(cache.isOpening());
    cache.prepareForOpening(std::nullopt);
    EXPECT_FALSE(cache.isOpening());
}

TEST(ClipboardImageCache, ALoadDecodesAgainWhenThePreDecodeGaveNothing)
{
    auto decoder = std::make_shared<HeldDecoder>();
    decoder->held = true;
    decoder->fails = true;
    Cache cache(Cache::Size::row, HeldDecoder::of(decoder));
    cache.prepareForOpening(fileUrl(QStringLiteral("a.png")));
    Delivery got;
    cache.load(fileUrl(QStringLiteral("a.png")), got.sink());
    decoder->release();
    ASSERT_TRUE(spinUntil([&] { return got.delivered; }));
    EXPECT_EQ(decoder->calls, 2);  // the pre-decode, then the pool
    EXPECT_FALSE(got.image);
    EXPECT_FALSE(cache.isOpening());

    // A removed pre-decode hands its waiting load no image.
    decoder->fails = false;
    decoder->held = true;
    cache.prepareForOpening(fileUrl(QStringLiteral("b.png")));
    Delivery removed;
    cache.load(fileUrl(QStringLiteral("b.png")), removed.sink());
    cache.remove(fileUrl(QStringLiteral("b.png")));
    EXPECT_FALSE(cache.isOpening());
    decoder->release();
    ASSERT_TRUE(spinUntil([&] { return removed.delivered; }));
    EXPECT_FALSE(removed.image);
    EXPECT_FALSE(cache.cached(fileUrl(QStringLiteral("b.png"))));
}
