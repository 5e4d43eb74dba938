#include "ClipboardStore/ClipboardImage.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ImageCacheTestSupport.h"
#include "ImageCaptureSupport.h"
#include "StoreOpsSupport.h"
#include "support/ImageFixtures.h"

#include <QCoreApplication>
#include <QSize>

using image_cache_support::spinUntil;
using image_capture_support::imageCapture;
using image_capture_support::tiffPicture;
using Format = image_capture_support::Format;

namespace {

// A small TIFF whose header declares `size`: decoding it would need that many pixels.
QByteArray tiffDeclaring(QSize size)
{
    QByteArray data = tiffPicture(Qt::gray, QSize(8, 8));
    const bool big = data.startsWith("MM");
    auto number = [&](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i) value |= quint32(quint8(data[at + i])) << (8 * (big ? bytes - 1 - i : i));
        return value;
    };
    auto put = [&](qsizetype at, int bytes, quint32 value) {
        for (int i = 0; i < bytes; ++i) data[at + i] = char((value >> (8 * (big ? bytes - 1 - i : i))) & 0xFF);
    };
    const qsizetype directory = number(4, 4);
    for (quint32 i = 0; i < number(directory, 2); ++i) {
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        const quint32 tag = number(entry, 2);
        if (tag != 256 && tag != 257) continue;
        const int bytes = number(entry + 2, 2) == 3 ? 2 : 4;  // SHORT or LONG
        put(entry + 8, bytes, quint32(tag == 256 ? size.width() : size.height()));
    }
    return data;
}

ClipboardCapture tiffCapture(const QByteArray& tiff) { return imageCapture(tiff, Format::tiff); }

QString pngName(const ClipboardItem& item) { return ClipboardJson::uuidText(item.id) + QStringLiteral(".png"); }
QString tiffName(const ClipboardItem& item) { return ClipboardJson::uuidText(item.id) + QStringLiteral(".tiff"); }

}  // namespace

class ClipboardStoreTIFFTest : public StoreOpsTest {
protected:
    // Lets the conversions run to the end of the chain.
    void convertAll()
    {
        ASSERT_TRUE(spinUntil([&] { return !store->archivingTIFF(); }));
    }
    // One conversion: waits for its result, then applies it (which starts the next one).
    void convertOne()
    {
        ASSERT_TRUE(store->archivingTIFF());
        Access::awaitConversion(*store);
        QCoreApplication::processEvents();
    }
    // A TIFF item stored in a history file, as a store would have left it.
    ClipboardItem storedTIFF(const QByteArray& tiff, WallTime lastUsed)
    {
        ClipboardItem item = textItem(QString(), lastUsed);
        item.kind = ClipboardItem::Kind::image;
        item.text.reset();
        item.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("tiff"), tiff});
        item.imageFile = tiffName(item);
        if (!tiff.isEmpty()) putBlob(*item.imageFile, tiff);
        return item;
    }
    void putBlob(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(dir() + QStringLiteral("/blobs"));
        QFile file(blob(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    void putHistory(const std::vector<ClipboardItem>& items)
    {
        QFile file(dir() + QStringLiteral("/history.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ClipboardJson::encodeItems(items));
    }
    static QString pngFingerprint(const QByteArray& tiff)
    {
        return ClipboardStore::fingerprint({QByteArrayLiteral("image"), ClipboardImage::png(tiff).value()});
    }
};

TEST_F(ClipboardStoreTIFFTest, ItemsAreConvertedOneAfterTheOtherInStorageOrder)
{
    const WallTime t = now();
    const QByteArray pictures[] = {tiffPicture(Qt::red), tiffPicture(Qt::green), tiffPicture(Qt::blue)};
    // The history file lists by last use; storage order is the file's order.
    std::vector<ClipboardItem> history;
    for (int i = 0; i < 3; ++i) history.push_back(storedTIFF(pictures[i], t - seconds(i)));
    putHistory(history);
    store = open();

    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        convertOne();
        for (int i = 0; i < 3; ++i) {
            const ClipboardItem* item = find(history[i].id);
            ASSERT_TRUE(item);
            if (i > step) {
                EXPECT_EQ(item->imageFile, tiffName(*item)) << "converted before its turn: " << i;
                // The next one may be converting already; none after it.
                if (i > step + 1) {
                    EXPECT_FALSE(QFileInfo::exists(blob(pngName(*item))));
                }
                continue;
            }
            EXPECT_EQ(item->imageFile, pngName(*item));
            EXPECT_EQ(item->tiffFingerprint, history[i].fingerprint);
            EXPECT_EQ(item->fingerprint, ClipboardStore::fingerprint({QByteArrayLiteral("image"), blobBytes(pngName(*item))}));
            EXPECT_EQ(item->fingerprint, pngFingerprint(pictures[i]));
        }
    }
    EXPECT_FALSE(store->archivingTIFF());

    // The TIFF files go with the next save, after the history that no longer names them.
    settle();
    QStringList expected;
    for (const ClipboardItem& item : history) expected.append(pngName(item));
    expected.sort();
    EXPECT_EQ(blobNames(), expected);
    auto reopened = open();
    EXPECT_EQ(reopened->items(), store->items());
}

TEST_F(ClipboardStoreTIFFTest, AFailedConversionIsMarkedAndTriedAgainOnlyAfterAReload)
{
    const WallTime t = now();
    const struct {
        const char* what;
        QByteArray stored;  // empty: no file
        QByteArray later;  // put in place once the attempt failed
    } cases[] = {
        {"missing file", QByteArray(), tiffPicture(Qt::red)},
        {"not an image", QByteArray("II*\0 not really", 15), tiffPicture(Qt::green)},
        {"declares 40000 × 40000 pixels", tiffDeclaring(QSize(40000, 40000)), tiffPicture(Qt::blue)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ClipboardItem failing = storedTIFF(c.stored, t);
        const ClipboardItem next = storedTIFF(tiffPicture(Qt::yellow), t - seconds(1));
        putHistory({failing, next});
        store = open();
        convertAll();
        EXPECT_EQ(Access::failedArchives(*store), std::set<QUuid>{failing.id});
        EXPECT_EQ(find(failing.id)->imageFile, tiffName(failing));
        EXPECT_EQ(find(failing.id)->fingerprint, failing.fingerprint);
        EXPECT_EQ(find(next.id)->imageFile, pngName(next)) << "the chain went on";
        EXPECT_FALSE(QFileInfo::exists(blob(pngName(failing))));

        // Not tried again while it stays in the history, even with a good file in place.
        putBlob(tiffName(failing), c.later);
        store->archiveNextTIFF();
        EXPECT_FALSE(store->archivingTIFF());

        settle();
        store->reloadFromDisk();
        EXPECT_TRUE(Access::failedArchives(*store).empty());
        convertAll();
        EXPECT_EQ(find(failing.id)->imageFile, pngName(failing));
        EXPECT_EQ(find(failing.id)->fingerprint, pngFingerprint(c.later));
    }
}

TEST_F(ClipboardStoreTIFFTest, ATIFFCopyOfAPictureHeldAsPNGIsMergedIntoThatItem)
{
    const QByteArray picture = tiffPicture(Qt::magenta);
    ClipboardCapture png = imageCapture(ClipboardImage::png(picture).value());
    png.sourceApp = QStringLiteral("com.example.viewer");
    add(png);
    const ClipboardItem held = store->items()[0];
    store->setNote(QStringLiteral("A"), std::nullopt, held.id);

    sim->clock().advance(60);
    ClipboardCapture tiff = tiffCapture(picture);
    tiff.sourceApp = QStringLiteral("com.example.paint");
    add(tiff);
    ASSERT_EQ(store->items().size(), 2u);
    const ClipboardItem copy = store->items()[1];
    // Changes made to the TIFF item while it is converted.
    store->setNote(QStringLiteral("B"), std::nullopt, copy.id);
    store->togglePin(copy.id);
    convertAll();

    ASSERT_EQ(store->items().size(), 1u);
    const ClipboardItem& merged = store->items()[0];
    EXPECT_EQ(merged.id, held.id);
    EXPECT_EQ(merged.lastUsed, copy.lastUsed);
    EXPECT_EQ(merged.sourceApp, QStringLiteral("com.example.paint"));
    EXPECT_EQ(merged.created, held.created);
    EXPECT_TRUE(merged.pinned);
    EXPECT_EQ(merged.note, QStringLiteral("A / B"));
    EXPECT_EQ(merged.tiffFingerprint, copy.fingerprint);
    EXPECT_EQ(merged.fingerprint, held.fingerprint);
    EXPECT_EQ(merged.imageFile, held.imageFile);
    // A copy of the TIFF item taken before leads to the picture that absorbed it.
    EXPECT_EQ(store->imageURL(copy), QUrl::fromLocalFile(blob(*held.imageFile)));
    // A later TIFF copy of the picture finds the merged item.
    add(tiff);
    EXPECT_EQ(store->items().size(), 1u);

    settle();
    EXPECT_EQ(blobNames(), QStringList{*held.imageFile}) << "no PNG of the converted item, and its TIFF gone";
}

TEST_F(ClipboardStoreTIFFTest, ChangesDuringTheConversionSurviveItAndADeletedItemLeavesNoPNG)
{
    add(tiffCapture(tiffPicture(Qt::red)));
    const ClipboardItem before = store->items()[0];
    Access::awaitConversion(*store);  // the PNG is written; the result waits for the main thread
    ASSERT_TRUE(QFileInfo::exists(blob(pngName(before))));
    store->setNote(QStringLiteral("备注"), std::nullopt, before.id);
    store->togglePin(before.id);
    convertAll();
    const ClipboardItem* converted = find(before.id);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->imageFile, pngName(before));
    EXPECT_EQ(converted->note, QStringLiteral("备注"));
    EXPECT_TRUE(converted->pinned);
    EXPECT_EQ(store->imageURL(before), QUrl::fromLocalFile(blob(pngName(before)))) << "a copy from before the conversion";

    add(tiffCapture(tiffPicture(Qt::green)));
    const ClipboardItem deleted = store->items().back();
    Access::awaitConversion(*store);
    ASSERT_TRUE(QFileInfo::exists(blob(pngName(deleted))));
    store->deleteItems({deleted.id});
    convertAll();
    EXPECT_FALSE(QFileInfo::exists(blob(pngName(deleted))));
    EXPECT_FALSE(QFileInfo::exists(blob(tiffName(deleted))));
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(ClipboardStoreTIFFTest, TheItemLimitAppliesAgainOnceTheWaitingItemIsConverted)
{
    const auto addLimited = [&](const ClipboardCapture& capture) {
        store->add(capture, 2, 0, false, now());
        sim->clock().advance(1);
    };
    addLimited(textCapture(QStringLiteral("B")));
    addLimited(textCapture(QStringLiteral("A")));
    addLimited(tiffCapture(tiffPicture(Qt::cyan)));
    EXPECT_EQ(store->items().size(), 3u) << "the TIFF item waiting for conversion takes no place";
    convertAll();
    ASSERT_EQ(store->items().size(), 2u);
    EXPECT_EQ(store->items()[0].text, QStringLiteral("A"));
    EXPECT_EQ(store->items()[1].kind, ClipboardItem::Kind::image);
}

TEST_F(ClipboardStoreTIFFTest, TwoTIFFCopiesOfOnePictureKeptAsDuplicatesEndAsOneItem)
{
    const QByteArray picture = tiffPicture(Qt::darkGreen);
    add(tiffCapture(picture), true);
    sim->clock().advance(5);
    add(tiffCapture(picture), true);
    ASSERT_EQ(store->items().size(), 2u);
    const ClipboardItem first = store->items()[0];
    const ClipboardItem second = store->items()[1];
    convertAll();

    ASSERT_EQ(store->items().size(), 1u);
    const ClipboardItem& kept = store->items()[0];
    EXPECT_EQ(kept.id, first.id);
    EXPECT_EQ(kept.imageFile, pngName(first));
    EXPECT_EQ(kept.lastUsed, second.lastUsed);
    EXPECT_EQ(kept.fingerprint, pngFingerprint(picture));
    settle();
    EXPECT_EQ(blobNames(), QStringList{pngName(first)});
}

TEST_F(ClipboardStoreTIFFTest, QuittingDuringAConversionConvertsTheItemAgainAtTheNextStart)
{
    add(tiffCapture(tiffPicture(Qt::red)));
    const ClipboardItem item = store->items()[0];
    Access::awaitConversion(*store);
    ASSERT_TRUE(store->saveNow());
    store.reset();  // the written PNG's result is never applied
    ASSERT_TRUE(QFileInfo::exists(blob(pngName(item))));

    // The next start sweeps the PNG nobody names, then converts again (held here at its write).
    files->holdWrites(pngName(item));
    store = open();
    ASSERT_TRUE(files->waitUntilHeld());
    EXPECT_FALSE(QFileInfo::exists(blob(pngName(item))));
    EXPECT_EQ(find(item.id)->imageFile, tiffName(item));
    files->release();
    convertAll();
    EXPECT_EQ(find(item.id)->imageFile, pngName(item));
    EXPECT_TRUE(QFileInfo::exists(blob(pngName(item))));
}
