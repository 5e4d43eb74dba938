#include "ClipboardStore/ClipboardBlobName.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace

// Stored names and damaged history files come from outside (a restored archive): the store never
// lets them reach past "blobs" and never overwrites a history it could not read.
class ClipboardStoreSafetyTest : public ::testing::Test {
protected:
    QString dir() const { return temp.path() + QStringLiteral("/Support/Clipboard"); }
    QString path(const QString& relative) const { return dir() + QLatin1Char('/') + relative; }
    std::unique_ptr<ClipboardStore> open()
    {
        return std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), files);
    }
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
        {"6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8.png", true},
        {"A-0.dat", true},
        {"图片.png", true},
        {"a..b", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"../../victim", false},
        {"/etc/x", false},
        {"a/b", false},
        {"a\\b", false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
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
    rich.extraFiles = {{QStringLiteral("public.rtf"), absoluteVictim},
                       {QStringLiteral("public.html"), QStringLiteral(".hidden")}};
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
        {"not a list", "{\"items\":[{\"id\":\"not a uuid\"}]}", false},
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

namespace {

// One item's JSON text with `member` (raw JSON text) added before its closing brace.
QByteArray itemTextWith(const ClipboardItem& item, const char* member)
{
    std::string text = ClipboardJson::encode(item).dump();
    text.insert(text.size() - 1, std::string(",") + member);
    return QByteArray::fromStdString(text);
}

}  // namespace

TEST_F(ClipboardStoreSafetyTest, BadItemsAreSkippedAndTheOriginalHistoryIsKeptAside)
{
    ClipboardItem first = safetyItem(QStringLiteral("first"));
    ClipboardItem lacking = safetyItem(QStringLiteral("lacking"));
    lacking.kind = ClipboardItem::Kind::image;
    lacking.imageFile = QStringLiteral("LACKING.png");
    std::string lackingText = ClipboardJson::encode(lacking).dump();
    Json lackingJson = Json::parse(lackingText);
    lackingJson.erase("pinned");
    ClipboardItem huge = safetyItem(QStringLiteral("huge"));
    huge.extraFiles[QStringLiteral("public.rtf")] = QStringLiteral("HUGE-0.dat");
    ClipboardItem last = safetyItem(QStringLiteral("last"));
    last.kind = ClipboardItem::Kind::image;
    last.imageFile = QStringLiteral("LAST.png");
    const QByteArray original = "[" + QByteArray::fromStdString(ClipboardJson::encode(first).dump()) + ","
                                + QByteArray::fromStdString(lackingJson.dump()) + ","
                                + itemTextWith(huge, R"("manualOrder":123456789012345678901234567890)") + ",\"not an item\","
                                + QByteArray::fromStdString(ClipboardJson::encode(last).dump()) + "]";
    put(path(QStringLiteral("history.json")), original);
    for (const char* name : {"LACKING.png", "HUGE-0.dat", "LAST.png", "ORPHAN.png"})
        put(path(QStringLiteral("blobs/") + QLatin1String(name)), name);

    LogCapture log;
    auto store = open();
    ASSERT_EQ(store->items().size(), 2u) << "every valid item loads";
    EXPECT_EQ(store->items()[0].text, QStringLiteral("first"));
    EXPECT_EQ(store->items()[1].imageFile, QStringLiteral("LAST.png"));
    EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败：")), 3) << "one line per skipped item";
    EXPECT_EQ(log.count(QStringLiteral("第 2 项")), 1);
    EXPECT_EQ(log.count(QStringLiteral("第 3 项")), 1);
    EXPECT_EQ(log.count(QStringLiteral("第 4 项")), 1);

    const QStringList aside = QDir(dir()).entryList({QStringLiteral("history-unreadable-*.json")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contents(path(aside.front())), original) << "the original, byte for byte";
    EXPECT_EQ(log.count(aside.front()), 1) << "the log names the copy";
    for (const char* name : {"LACKING.png", "HUGE-0.dat", "LAST.png", "ORPHAN.png"})
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("blobs/") + QLatin1String(name))))
            << name << ": no sweep beside a kept copy";

    ASSERT_TRUE(store->saveNow());
    EXPECT_EQ(ClipboardJson::decodeItems(contents(path(QStringLiteral("history.json")))), store->items());
    EXPECT_EQ(contents(path(aside.front())), original);
    store.reset();
    store = open();
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(QDir(dir()).entryList({QStringLiteral("history-unreadable-*.json")}), aside)
        << "a clean load keeps no further copy";
}

TEST_F(ClipboardStoreSafetyTest, AHistoryWithBadItemsIsNeverOverwrittenWhenItsCopyCannotBeKept)
{
    ClipboardItem good = safetyItem(QStringLiteral("good"));
    const QByteArray original = "[" + QByteArray::fromStdString(ClipboardJson::encode(good).dump()) + ",{}]";
    put(path(QStringLiteral("history.json")), original);
    files->failOnSuffix(TestStoreFiles::Op::write, QStringLiteral(".json"));
    LogCapture log;
    auto store = open();
    EXPECT_EQ(store->items().size(), 1u);
    files->clearFailures();

    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("new"))});
    EXPECT_FALSE(store->saveNow());
    EXPECT_EQ(contents(path(QStringLiteral("history.json"))), original);
}

TEST_F(ClipboardStoreSafetyTest, ADamagedGroupsFileIsKeptAsideAndLogged)
{
    const ClipboardGroup work{QUuid::createUuid(), QStringLiteral("工作")};
    const QByteArray valid = ClipboardJson::encodeGroups({work});
    struct Case {
        const char* what;
        QByteArray bytes;
        bool failRead;
        std::vector<ClipboardGroup> loaded;
    };
    const std::vector<Case> cases{
        {"not JSON", "[{\"id\":", false, {}},
        {"not a list", "{\"groups\":[]}", false, {}},
        {"present but unreadable", valid, true, {}},
        {"one bad group beside a good one", valid.chopped(1) + ",{\"id\":1}]", false, {work}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        ClipboardItem grouped = safetyItem(QStringLiteral("grouped"));
        grouped.groupID = work.id;
        put(path(QStringLiteral("history.json")), ClipboardJson::encodeItems({grouped}));
        put(path(QStringLiteral("groups.json")), c.bytes);
        files->clearFailures();
        if (c.failRead) files->failOn(TestStoreFiles::Op::read, QStringLiteral("groups.json"));

        LogCapture log;
        auto store = open();
        files->clearFailures();
        EXPECT_EQ(store->groups(), c.loaded);
        EXPECT_EQ(store->items().at(0).groupID, work.id) << "items keep their group";
        const QStringList aside = QDir(dir()).entryList({QStringLiteral("groups-unreadable-*.json")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(contents(path(aside.front())), c.bytes);
        EXPECT_EQ(log.count(QStringLiteral("读取剪贴板分组失败：")), 1);
        EXPECT_EQ(log.count(aside.front()), 1) << "the log names the copy";

        ASSERT_TRUE(store->saveNow());
        EXPECT_EQ(contents(path(aside.front())), c.bytes) << "the save leaves the copy alone";
        EXPECT_EQ(
            ClipboardJson::decodeGroups(contents(path(QStringLiteral("groups.json")))).value_or(std::vector<ClipboardGroup>()),
            c.loaded);
    }
}

TEST_F(ClipboardStoreSafetyTest, LinksInTheStoreFolderAreNotReadThrough)
{
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    const QByteArray secretHistory = ClipboardJson::encodeItems({safetyItem(QStringLiteral("secret"))});
    put(elsewhere + QStringLiteral("/history.json"), secretHistory);
    put(elsewhere + QStringLiteral("/groups.json"),
        ClipboardJson::encodeGroups({{QUuid::createUuid(), QStringLiteral("secret")}}));
    put(elsewhere + QStringLiteral("/secret.txt"), "secret");
    QDir().mkpath(path(QStringLiteral("blobs")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/history.json"), path(QStringLiteral("history.json"))));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/groups.json"), path(QStringLiteral("groups.json"))));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/secret.txt"), path(QStringLiteral("blobs/LINK-0.dat"))));

    auto store = open();
    EXPECT_TRUE(store->items().empty()) << "history.json is not read through a link";
    EXPECT_TRUE(store->groups().empty()) << "nor groups.json";
    ClipboardItem rich = safetyItem(QStringLiteral("rich"));
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("LINK-0.dat")}};
    EXPECT_TRUE(store->extraData(rich).empty()) << "nor a payload file";
    EXPECT_EQ(contents(elsewhere + QStringLiteral("/history.json")), secretHistory) << "the link's target is untouched";
    EXPECT_EQ(contents(elsewhere + QStringLiteral("/secret.txt")), QByteArray("secret"));
}

TEST_F(ClipboardStoreSafetyTest, FifosAndOversizedFilesAreRefusedUnreadAndKeptAside)
{
    // A FIFO would hold the reader until a writer came; a history past the limit is refused by its
    // size before a byte of it is read (it is sparse here: the bytes would be zeros).
    QDir().mkpath(dir());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("groups.json"))).constData(), 0600), 0);
    {
        QFile large(path(QStringLiteral("history.json")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(ClipboardStoreFiles::readLimit + 1));
    }
    LogCapture log;
    auto store = open();
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败：")), 1);
    EXPECT_EQ(log.count(QStringLiteral("大于 %1 字节").arg(ClipboardStoreFiles::readLimit)), 1);
    EXPECT_EQ(log.count(QStringLiteral("读取剪贴板分组失败：")), 1);
    EXPECT_EQ(log.count(QStringLiteral("不是普通文件")), 1);
    // Both are kept beside the store under new names, the history whole.
    const QStringList aside = QDir(dir()).entryList({QStringLiteral("history-unreadable-*.json")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(path(aside.front())).size(), ClipboardStoreFiles::readLimit + 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("groups.json"))));
    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("new"))});
    EXPECT_TRUE(store->saveNow());
}

TEST_F(ClipboardStoreSafetyTest, ALinkInPlaceOfBlobsIsNeitherReadNorWrittenThrough)
{
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    put(elsewhere + QStringLiteral("/SECRET-0.dat"), "secret");
    QDir().mkpath(dir());
    ASSERT_TRUE(QFile::link(elsewhere, path(QStringLiteral("blobs"))));
    auto store = open();
    ClipboardItem rich = safetyItem(QStringLiteral("rich"));
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("SECRET-0.dat")}};
    EXPECT_TRUE(store->extraData(rich).empty());
    // Nor does the store treat the link as its folder when it writes a payload.
    EXPECT_FALSE(ClipboardStoreFiles::posix()->createFolder(path(QStringLiteral("blobs"))));
    EXPECT_TRUE(ClipboardStoreFiles::posix()->createFolder(elsewhere + QStringLiteral("/new")));
}

TEST_F(ClipboardStoreSafetyTest, AGroupsFileThatCannotBeKeptAsideIsNeverReplaced)
{
    const QByteArray damaged = "[{\"id\":";
    put(path(QStringLiteral("groups.json")), damaged);
    files->failOn(TestStoreFiles::Op::rename, QStringLiteral("groups.json"));
    auto store = open();
    files->clearFailures();
    EXPECT_TRUE(store->groups().empty());

    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("new"))});
    LogCapture log;
    EXPECT_TRUE(store->saveNow()) << "the history is still saved";
    EXPECT_EQ(ClipboardJson::decodeItems(contents(path(QStringLiteral("history.json"))))->size(), 1u);
    EXPECT_EQ(contents(path(QStringLiteral("groups.json"))), damaged) << "not removed although there are no groups";
    ClipboardStoreTestAccess::changeGroups(*store, {{QUuid::createUuid(), QStringLiteral("工作")}});
    EXPECT_TRUE(store->saveNow());
    EXPECT_EQ(contents(path(QStringLiteral("groups.json"))), damaged) << "nor overwritten";
    EXPECT_EQ(log.count(QStringLiteral("保存剪贴板历史失败：")), 2) << "each save says why";
}

// A save that must happen now (on quit, before a backup) writes the history only when it differs
// from what the files hold: after a clean load or a write that succeeded, nothing is rewritten.
TEST_F(ClipboardStoreSafetyTest, ASaveNowWritesOnlyWhatChanged)
{
    const QString history = QStringLiteral("history.json");
    {
        auto store = open();
        ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("a")), safetyItem(QStringLiteral("b"))});
        EXPECT_TRUE(store->saveNow());
        EXPECT_EQ(files->writes(history), 1);
        EXPECT_TRUE(store->saveNow());
        EXPECT_EQ(files->writes(history), 1);
    }
    auto store = open();
    ASSERT_EQ(store->items().size(), 2u);
    EXPECT_TRUE(store->enqueueSave(true));
    EXPECT_EQ(files->writes(history), 1) << "loaded whole and unchanged";

    // A queued save that wrote leaves nothing for the next one.
    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("c"))});
    sim->clock().advance(0.5);
    ClipboardStoreTestAccess::drain(*store);
    EXPECT_EQ(files->writes(history), 2);
    EXPECT_TRUE(store->saveNow());
    EXPECT_EQ(files->writes(history), 2);

    // A write that failed leaves the change unsaved until one succeeds.
    files->failOn(TestStoreFiles::Op::write, history);
    ClipboardStoreTestAccess::change(*store, {safetyItem(QStringLiteral("d"))});
    EXPECT_FALSE(store->saveNow());
    files->clearFailures();
    EXPECT_TRUE(store->saveNow());
    EXPECT_TRUE(store->saveNow());
    EXPECT_EQ(files->writes(history), 4);
    EXPECT_EQ(open()->items().front().text, QStringLiteral("d"));
}

// A link or a file in place of "blobs" is moved aside once, with one line, and image copies are
// kept again; what the link pointed to is left as it was.
TEST_F(ClipboardStoreSafetyTest, WhatStandsInPlaceOfBlobsIsMovedAsideOnceAndCopiesGoOn)
{
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    put(elsewhere + QStringLiteral("/KEEP-0.dat"), "kept");
    QDir().mkpath(dir());
    ASSERT_TRUE(QFile::link(elsewhere, path(QStringLiteral("blobs"))));
    auto store = open();
    LogCapture log;
    for (const char* name : {"first", "second"}) {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = QByteArray("\x89PNG\r\n\x1a\n", 8) + name;
        capture.imageSize = Size(1, 1);
        capture.fingerprint = QString::fromLatin1(name);
        store->add(capture, 200, 0, false, WallTime(std::chrono::seconds(1'700'000'000)));
    }
    ASSERT_EQ(store->items().size(), 2u);
    for (const ClipboardItem& item : store->items()) {
        ASSERT_TRUE(item.imageFile);
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("blobs/") + *item.imageFile)).isFile());
    }
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("blobs"))).isSymLink());
    EXPECT_EQ(log.count(QStringLiteral("已移到")), 1);
    EXPECT_EQ(QDir(dir()).entryList({QStringLiteral("blobs.*.moved-aside")}, QDir::AllEntries | QDir::System).size(), 1);
    EXPECT_EQ(contents(elsewhere + QStringLiteral("/KEEP-0.dat")), QByteArray("kept"));
}

// A file written as its pieces are made lands whole, in order, whatever the pieces' sizes; one whose
// making stops, or whose writing fails, leaves the file as it was and no temporary file beside it.
TEST_F(ClipboardStoreSafetyTest, AStreamedWriteLandsWholeOrNotAtAll)
{
    const auto real = ClipboardStoreFiles::posix();
    ASSERT_TRUE(real->createFolder(dir()));
    const QString file = path(QStringLiteral("history.json"));
    const std::vector<QByteArray> pieces{
        "[", QByteArray(300'000, 'a'), ",", QByteArray(100'000, 'b'), QByteArray(200'000, 'c'), QByteArray(70'000, 'd'), "]"};
    const auto producer = [&](std::size_t stopAfter) {
        return [&pieces, stopAfter](const ClipboardStoreFiles::Put& putPiece) {
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (i == stopAfter) return false;
                if (!putPiece(pieces[i])) return false;
            }
            return true;
        };
    };
    ASSERT_TRUE(real->writeStreamed(file, producer(pieces.size())));
    EXPECT_EQ(contents(file), pieces[0] + pieces[1] + pieces[2] + pieces[3] + pieces[4] + pieces[5] + pieces[6]);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions()) << "owner only";

    put(file, "old");
    for (std::size_t stop : {std::size_t(0), std::size_t(2), std::size_t(5)}) {
        EXPECT_FALSE(real->writeStreamed(file, producer(stop))) << "stopped after " << stop;
        EXPECT_EQ(contents(file), QByteArray("old"));
    }
    // The writing fails part way (a file size limit, as a full disk would): the making stops there.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 150'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::size_t made = 0;
    const auto failed = real->writeStreamed(file, [&](const ClipboardStoreFiles::Put& putPiece) {
        for (const QByteArray& piece : pieces) {
            ++made;
            if (!putPiece(piece)) return false;
        }
        return true;
    });
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(failed.error.contains(QLatin1String("write"))) << failed.error.toStdString();
    EXPECT_LT(made, pieces.size());
    EXPECT_EQ(contents(file), QByteArray("old"));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("history.json")})
        << "no temporary file is left";
}
