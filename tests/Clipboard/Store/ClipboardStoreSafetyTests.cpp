#include "Clipboard/Store/ClipboardBlobName.h"
#include "Clipboard/Store/ClipboardJson.h"
#include "Clipboard/Store/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

ClipboardItem safetyItem(const QString& text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.text = text;
    item.fingerprint = text;
    item.created = item.lastUsed = WallTime(std::chrono::seconds(1'700'000'000));
    return item;
}

} // namespace

// Stored names and damaged history files come from outside (a restored archive): the store never
// lets them reach past "blobs" and never overwrites a history it could not read.
class ClipboardStoreSafetyTest : public ::testing::Test {
protected:
    QString dir() const { return temp.path() + QStringLiteral("/Support/Clipboard"); }
    QString path(const QString& relative) const { return dir() + QLatin1Char('/') + relative; }
    std::unique_ptr<ClipboardStore> open() { return std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), files); }
    static void put(const QString& file, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    SimHost::Scope sim;
    TempFolder temp;
    std::shared_ptr<TestStoreFiles> files = std::make_shared<TestStoreFiles>();
};

TEST(ClipboardBlobName, OnlyPlainFileNamesAreSafe)
{
    const std::vector<std::pair<QString, bool>> cases{
        {"6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8.png", true}, {"A-0.dat", true}, {"图片.png", true}, {"a..b", true},
        {"", false}, {".", false}, {"..", false}, {".hidden", false}, {"../../victim", false}, {"/etc/x", false},
        {"a/b", false}, {"a\\b", false}, {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeBlobName(name), safe) << name.toStdString();
}

TEST_F(ClipboardStoreSafetyTest, HostileNamesNeverReachOutsideBlobs)
{
    const QString relativeVictim = temp.path() + QStringLiteral("/Support/victim");  // blobs/../../victim
    const QString absoluteVictim = temp.path() + QStringLiteral("/absolute-victim");
    put(relativeVictim, "keep me");
    put(absoluteVictim, "keep me too");
    put(path(QStringLiteral("blobs/.hidden")), "hidden");

    ClipboardItem image = safetyItem(QStringLiteral("image"));
    image.kind = ClipboardItem::Kind::image;
    image.imageFile = QStringLiteral("../../victim");
    ClipboardItem rich = safetyItem(QStringLiteral("rich"));
    rich.extraFiles = {{QStringLiteral("public.rtf"), absoluteVictim}, {QStringLiteral("public.html"), QStringLiteral(".hidden")}};
    ClipboardItem tiff = safetyItem(QStringLiteral("tiff"));
    tiff.kind = ClipboardItem::Kind::image;
    tiff.imageFile = QStringLiteral("../../victim.tiff");
    put(path(QStringLiteral("history.json")), ClipboardJson::encodeItems({image, rich, tiff}));

    auto store = open();  // loads and sweeps
    ASSERT_EQ(store->items().size(), 3u) << "the items still decode";
    EXPECT_EQ(store->items()[0].imageFile, QStringLiteral("../../victim"));

    EXPECT_EQ(store->imageURL(image), std::nullopt);
    EXPECT_EQ(store->imageURL(tiff), std::nullopt);
    EXPECT_TRUE(store->extraData(rich).empty());
    // Neither converted nor read: no conversion starts, and a request answers at once.
    EXPECT_FALSE(store->archivingTIFF());
    EXPECT_EQ(ClipboardStoreTestAccess::failedArchives(*store), std::set<QUuid>{tiff.id});
    std::optional<std::optional<QString>> answer;
    store->recognizedText(image.id, std::nullopt, [&](std::optional<QString> text) { answer = text; });
    ASSERT_TRUE(answer) << "answered at once";
    EXPECT_FALSE(*answer);

    QList<QUrl> reported;
    store->onRemoveFiles = [&](const QList<QUrl>& urls) { reported += urls; };
    store->removeFiles(image);
    store->removeFiles(rich);
    EXPECT_TRUE(reported.isEmpty());

    ClipboardStoreTestAccess::replacedFiles(*store) = {QStringLiteral("../../victim"), absoluteVictim};
    EXPECT_TRUE(store->saveNow());
    store->reloadFromDisk();

    EXPECT_EQ(contents(relativeVictim), QByteArray("keep me"));
    EXPECT_EQ(contents(absoluteVictim), QByteArray("keep me too"));
    EXPECT_EQ(contents(path(QStringLiteral("blobs/.hidden"))), QByteArray("hidden"));
}

TEST_F(ClipboardStoreSafetyTest, AFailedHistoryWriteReportsFailureAndDeletesNothing)
{
    auto store = open();
    put(path(QStringLiteral("blobs/OLD-0.dat")), "rtf");
    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("a"))});
    ClipboardStoreTestAccess::replacedFiles(*store) = {QStringLiteral("OLD-0.dat")};
    files->failOn(TestStoreFiles::Op::write, QStringLiteral("history.json"));

    LogCapture log;
    EXPECT_FALSE(store->saveNow());
    EXPECT_EQ(log.count(QStringLiteral("保存剪贴板历史失败：")), 1);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("blobs/OLD-0.dat"))));
    EXPECT_EQ(ClipboardStoreTestAccess::replacedFiles(*store), std::set<QString>{QStringLiteral("OLD-0.dat")});

    // The queued save hands the names back to the main thread the same way.
    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("b"))});
    sim->clock().advance(0.5);
    ClipboardStoreTestAccess::drain(*store);
    EXPECT_EQ(log.count(QStringLiteral("保存剪贴板历史失败：")), 2);
    EXPECT_EQ(ClipboardStoreTestAccess::replacedFiles(*store), std::set<QString>{QStringLiteral("OLD-0.dat")});

    files->clearFailures();
    EXPECT_TRUE(store->saveNow());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("blobs/OLD-0.dat"))));
    EXPECT_TRUE(ClipboardStoreTestAccess::replacedFiles(*store).empty());
}

TEST_F(ClipboardStoreSafetyTest, AHistoryThatCannotBeMovedAsideIsNeverOverwritten)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool failRead;
    };
    const std::vector<Case> cases{
        {"undecodable", "[{\"id\":\"not a uuid\"}]", false},
        {"present but unreadable", ClipboardJson::encodeItems({safetyItem(QStringLiteral("old"))}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        put(path(QStringLiteral("history.json")), c.bytes);
        put(path(QStringLiteral("blobs/OLD.png")), "png");
        files->clearFailures();
        files->failOn(TestStoreFiles::Op::rename, QStringLiteral("history.json"));
        if (c.failRead) files->failOn(TestStoreFiles::Op::read, QStringLiteral("history.json"));

        LogCapture log;
        auto store = open();
        EXPECT_TRUE(store->items().empty());
        EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败：")), 1);

        ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("new"))});
        sim->clock().advance(0.5);
        ClipboardStoreTestAccess::drain(*store);
        EXPECT_FALSE(store->saveNow());
        EXPECT_EQ(log.count(QStringLiteral("保存剪贴板历史失败：")), 2) << "each refused save says so";
        EXPECT_EQ(store->items().size(), 1u) << "the history goes on in memory";
        EXPECT_EQ(contents(path(QStringLiteral("history.json"))), c.bytes);
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("blobs/OLD.png"))));
    }
}

TEST_F(ClipboardStoreSafetyTest, APresentButUnreadableHistoryIsMovedAsideWithItsBytes)
{
    const QByteArray bytes = ClipboardJson::encodeItems({safetyItem(QStringLiteral("old"))});
    put(path(QStringLiteral("history.json")), bytes);
    files->failOn(TestStoreFiles::Op::read, QStringLiteral("history.json"));
    LogCapture log;
    auto store = open();
    EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败：")), 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("history.json"))));
    const QStringList aside = QDir(dir()).entryList({QStringLiteral("history-unreadable-*.json")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contents(path(aside.front())), bytes);

    files->clearFailures();
    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("new"))});
    EXPECT_TRUE(store->saveNow());
}

TEST_F(ClipboardStoreSafetyTest, TheSweepDoesNotFollowALinkInPlaceOfBlobs)
{
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    put(elsewhere + QStringLiteral("/precious.txt"), "keep");
    QDir().mkpath(dir());
    ASSERT_TRUE(QFile::link(elsewhere, path(QStringLiteral("blobs"))));
    put(path(QStringLiteral("history.json")), ClipboardJson::encodeItems({safetyItem(QStringLiteral("a"))}));
    auto store = open();
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_EQ(contents(elsewhere + QStringLiteral("/precious.txt")), QByteArray("keep"));
}
