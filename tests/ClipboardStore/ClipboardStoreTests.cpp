#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include "support/TestPaths.h"

namespace {

using Access = ClipboardStoreTestAccess;

ClipboardItem storeItem(const QString& text, std::int64_t lastUsedSeconds)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    item.fingerprint = text;
    item.created = item.lastUsed = WallTime(std::chrono::seconds(lastUsedSeconds));
    return item;
}

int modeOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

}  // namespace

class ClipboardStoreTest : public ::testing::Test {
protected:
    // The store folder lies two levels below the temporary folder, so that creating it creates a parent.
    QString dir() const { return temp.path() + QStringLiteral("/Support/Clipboard"); }
    QString path(const QString& relative) const { return dir() + QLatin1Char('/') + relative; }

    std::unique_ptr<ClipboardStore> open()
    {
        return std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), files);
    }

    void put(const QString& relative, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QByteArray contents(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    // The texts of the items in the history file, in file order.
    QStringList historyTexts() const
    {
        QStringList texts;
        for (const ClipboardItem& item :
             ClipboardJson::decodeItems(contents(QStringLiteral("history.json"))).value_or(std::vector<ClipboardItem>()))
            texts.append(item.text.value_or(QString()));
        return texts;
    }
    QStringList folderNames() const { return QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    int historyWrites() const { return files->writes(QStringLiteral("history.json")); }

    SimHost::Scope sim;
    TempFolder temp;
    std::shared_ptr<TestStoreFiles> files = std::make_shared<TestStoreFiles>();
};

TEST_F(ClipboardStoreTest, ABurstOfChangesIsOneWriteHalfASecondAfterTheFirst)
{
    auto store = open();
    std::vector<ClipboardItem> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back(storeItem(QString::number(i), 100 + i));
        Access::change(*store, items);
        sim->clock().advance(0.01);
    }
    sim->clock().advance(0.5 - 0.2 - 0.001);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 0);
    EXPECT_TRUE(store->saveScheduled());

    sim->clock().advance(0.002);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 1);
    EXPECT_EQ(historyTexts().size(), 20);
    EXPECT_FALSE(store->saveScheduled());

    sim->clock().advance(5);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 1);
}

TEST_F(ClipboardStoreTest, AChangeWhileAWriteRunsIsWrittenBySecondSave)
{
    auto store = open();
    files->holdWrites(QStringLiteral("history.json"));
    Access::change(*store, {storeItem(QStringLiteral("first"), 1)});
    sim->clock().advance(0.5);
    ASSERT_TRUE(files->waitUntilHeld());

    Access::change(*store, {storeItem(QStringLiteral("first"), 1), storeItem(QStringLiteral("second"), 2)});
    sim->clock().advance(0.5);
    files->release();
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 2);
    EXPECT_EQ(historyTexts(), (QStringList{"second", "first"}));
}

TEST_F(ClipboardStoreTest, SaveNowWritesAtOnceAndTheScheduledTaskThenDoesNothing)
{
    auto store = open();
    Access::change(*store, {storeItem(QStringLiteral("a"), 1)});
    EXPECT_TRUE(store->saveNow());
    EXPECT_EQ(historyWrites(), 1);
    sim->clock().advance(1);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 1);

    // A new request after saveNow opens a new window of its own, not the stale task's.
    sim->clock().advance(0.3);
    Access::change(*store, {storeItem(QStringLiteral("b"), 2)});
    sim->clock().advance(0.3);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 1);
    sim->clock().advance(0.2);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 2);
}

TEST_F(ClipboardStoreTest, HistoryIsOrderedByLastUseWithTiesInMemoryOrder)
{
    auto store = open();
    EXPECT_TRUE(store->saveNow());
    EXPECT_EQ(contents(QStringLiteral("history.json")), QByteArray("[]"));

    Access::change(*store, {storeItem(QStringLiteral("a"), 1), storeItem(QStringLiteral("b"), 3),
                            storeItem(QStringLiteral("c"), 1), storeItem(QStringLiteral("d"), 3)});
    EXPECT_TRUE(store->saveNow());
    EXPECT_EQ(historyTexts(), (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(store->items().front().text, QStringLiteral("a")) << "memory keeps storage order";

    store.reset();
    store = open();
    EXPECT_EQ(store->items().front().text, QStringLiteral("b")) << "after a load: file order";
}

TEST_F(ClipboardStoreTest, FoldersAreOwnerOnlyAndNoTemporaryFileIsLeft)
{
    QDir().mkpath(temp.path() + QStringLiteral("/Support"));
    ::chmod(QFile::encodeName(temp.path() + QStringLiteral("/Support")).constData(), 0755);
    const QString deeper = temp.path() + QStringLiteral("/Support/a/b/Clipboard");
    ClipboardStore store(deeper, {}, files);
    EXPECT_FALSE(QFileInfo::exists(deeper)) << "nothing is created before the first write";
    Access::change(store, {storeItem(QStringLiteral("x"), 1)});
    Access::changeGroups(store, {ClipboardGroup{QUuid::createUuid(), QStringLiteral("组")}});
    ASSERT_TRUE(store.saveNow());
    ASSERT_TRUE(store.writeExtras({{QStringLiteral("public.rtf"), "{\\rtf1}"}}, QUuid::createUuid()));

    EXPECT_EQ(modeOf(temp.path() + QStringLiteral("/Support")), 0755) << "an existing folder keeps its mode";
    for (const QString& folder : {QStringLiteral("/Support/a"), QStringLiteral("/Support/a/b"),
                                  QStringLiteral("/Support/a/b/Clipboard"), QStringLiteral("/Support/a/b/Clipboard/blobs")})
        EXPECT_EQ(modeOf(temp.path() + folder), 0700) << folder.toStdString();
    EXPECT_EQ(QDir(deeper).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"blobs", "groups.json", "history.json"}));
    EXPECT_EQ(modeOf(deeper + QStringLiteral("/history.json")), 0600);
}

TEST_F(ClipboardStoreTest, GroupsFileFollowsTheGroups)
{
    auto store = open();
    const ClipboardGroup group{QUuid::createUuid(), QStringLiteral("工作")};
    Access::changeGroups(*store, {group});
    ASSERT_TRUE(store->saveNow());
    EXPECT_EQ(ClipboardJson::decodeGroups(contents(QStringLiteral("groups.json"))), std::vector<ClipboardGroup>{group});

    Access::changeGroups(*store, {});
    ASSERT_TRUE(store->saveNow());
    EXPECT_FALSE(exists(QStringLiteral("groups.json")));
    store.reset();
    store = open();
    EXPECT_TRUE(store->groups().empty());

    // An undecodable groups file is set aside (with a log line) and the next save removes it.
    put(QStringLiteral("groups.json"), "[{\"id\":1}]");
    LogCapture log;
    store.reset();
    store = open();
    EXPECT_TRUE(store->groups().empty());
    EXPECT_EQ(log.count(QStringLiteral("读取剪贴板分组失败：")), 1);
    ASSERT_TRUE(store->saveNow());
    EXPECT_FALSE(exists(QStringLiteral("groups.json")));
}

TEST_F(ClipboardStoreTest, AnUndecodableHistoryIsMovedAsideAndItsPayloadsKept)
{
    const QByteArray damaged = R"({"items":[]})";
    put(QStringLiteral("history.json"), damaged);
    put(QStringLiteral("blobs/OLD.png"), "png");
    LogCapture log;
    auto store = open();
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败：")), 1);

    const QStringList names = folderNames();
    ASSERT_EQ(names.size(), 2) << names.join(',').toStdString();
    const QString aside = names.filter(QStringLiteral("history-unreadable-")).value(0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^history-unreadable-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$"))
                    .match(aside)
                    .hasMatch())
        << aside.toStdString();
    EXPECT_EQ(contents(aside), damaged);

    Access::change(*store, {storeItem(QStringLiteral("new"), 5)});
    ASSERT_TRUE(store->saveNow());
    EXPECT_EQ(historyTexts(), QStringList{"new"});

    store.reset();
    store = open();  // a good history now, but the moved-aside one still lies there
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_TRUE(exists(QStringLiteral("blobs/OLD.png")));
}

TEST_F(ClipboardStoreTest, TheSweepDeletesOrphansOnlyBesideAValidHistory)
{
    put(QStringLiteral("blobs/A.png"), "png");
    auto store = open();  // no history file at all
    EXPECT_TRUE(exists(QStringLiteral("blobs/A.png")));

    ClipboardItem image = storeItem(QStringLiteral("i"), 1);
    image.kind = ClipboardItem::Kind::image;
    image.imageFile = QStringLiteral("KEEP.png");
    ClipboardItem rich = storeItem(QStringLiteral("r"), 2);
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("KEEP-0.dat")}};
    put(QStringLiteral("history.json"), ClipboardJson::encodeItems({image, rich}));
    put(QStringLiteral("blobs/KEEP.png"), "png");
    put(QStringLiteral("blobs/KEEP-0.dat"), "rtf");
    put(QStringLiteral("blobs/.KEEP.png.tmp123"), "left by a crash");
    store->reloadFromDisk();
    EXPECT_EQ(QDir(path(QStringLiteral("blobs"))).entryList(QDir::Files | QDir::Hidden), (QStringList{"KEEP-0.dat", "KEEP.png"}));
}

TEST_F(ClipboardStoreTest, ReplacedFilesAreDeletedAfterTheHistoryIsWrittenExceptThoseBeingRead)
{
    auto store = open();
    const QUuid reading = QUuid::createUuid();
    const QString tiff = ClipboardJson::uuidText(reading) + QStringLiteral(".tiff");
    put(QStringLiteral("blobs/") + tiff, "tiff");
    put(QStringLiteral("blobs/OLD-0.dat"), "rtf");
    Access::replacedFiles(*store) = {tiff, QStringLiteral("OLD-0.dat")};
    Access::addPendingRead(*store, reading);

    ASSERT_TRUE(store->saveNow());
    EXPECT_FALSE(exists(QStringLiteral("blobs/OLD-0.dat")));
    EXPECT_TRUE(exists(QStringLiteral("blobs/") + tiff));
    EXPECT_EQ(Access::replacedFiles(*store), std::set<QString>{tiff});

    Access::clearPendingReads(*store);
    ASSERT_TRUE(store->saveNow());
    EXPECT_FALSE(exists(QStringLiteral("blobs/") + tiff));
    EXPECT_TRUE(Access::replacedFiles(*store).empty());
}

TEST_F(ClipboardStoreTest, WriteExtrasNumbersItsFilesAndUndoesAFailedCall)
{
    auto store = open();
    EXPECT_EQ(store->writeExtras({}, QUuid::createUuid()), (std::map<QString, QString>()));
    EXPECT_FALSE(QFileInfo::exists(dir())) << "an empty map creates no folder";

    const QUuid prefix = QUuid::createUuid();
    const QString base = ClipboardJson::uuidText(prefix);
    const auto names = store->writeExtras({{QStringLiteral("public.html"), "<b>"}, {QStringLiteral("public.rtf"), "{\\rtf1}"}},
                                          prefix);
    ASSERT_TRUE(names);
    std::set<QString> written;
    for (const auto& [type, name] : *names) {
        written.insert(name);
        EXPECT_EQ(contents(QStringLiteral("blobs/") + name),
                  type == QLatin1String("public.html") ? QByteArray("<b>") : QByteArray("{\\rtf1}"));
    }
    EXPECT_EQ(written, (std::set<QString>{base + QStringLiteral("-0.dat"), base + QStringLiteral("-1.dat")}));

    const QUuid other = QUuid::createUuid();
    files->failOn(TestStoreFiles::Op::write, ClipboardJson::uuidText(other) + QStringLiteral("-1.dat"));
    QString error;
    EXPECT_FALSE(store->writeExtras({{QStringLiteral("a"), "1"}, {QStringLiteral("b"), "2"}}, other, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(path(QStringLiteral("blobs"))).entryList(QDir::Files).size(), 2)
        << "the first file of the failed call is gone";
}

TEST_F(ClipboardStoreTest, PayloadLookupsAndRemoval)
{
    auto store = open();
    ClipboardItem rich = storeItem(QStringLiteral("r"), 1);
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("R-0.dat")},
                       {QStringLiteral("public.html"), QStringLiteral("R-1.dat")}};
    put(QStringLiteral("blobs/R-1.dat"), "<b>");
    EXPECT_EQ(store->extraData(rich), (std::map<QString, QByteArray>{{QStringLiteral("public.html"), "<b>"}}));

    // An image converted from TIFF keeps its id; one merged into another leaves its fingerprint there.
    ClipboardItem converted = storeItem(QStringLiteral("c"), 2);
    converted.kind = ClipboardItem::Kind::image;
    converted.imageFile = QStringLiteral("C.png");
    ClipboardItem absorber = storeItem(QStringLiteral("m"), 3);
    absorber.kind = ClipboardItem::Kind::image;
    absorber.imageFile = QStringLiteral("M.png");
    absorber.tiffFingerprint = QStringLiteral("old-tiff");
    Access::change(*store, {converted, absorber});

    ClipboardItem copyBefore = converted;
    copyBefore.imageFile = QStringLiteral("C.tiff");
    EXPECT_EQ(store->imageURL(copyBefore), QUrl::fromLocalFile(path(QStringLiteral("blobs/C.png"))));
    ClipboardItem absorbedCopy = storeItem(QStringLiteral("t"), 0);
    absorbedCopy.imageFile = QStringLiteral("T.tiff");
    absorbedCopy.fingerprint = QStringLiteral("old-tiff");
    EXPECT_EQ(store->imageURL(absorbedCopy), QUrl::fromLocalFile(path(QStringLiteral("blobs/M.png"))));
    ClipboardItem unknownTiff = storeItem(QStringLiteral("u"), 0);
    unknownTiff.imageFile = QStringLiteral("U.tiff");
    EXPECT_EQ(store->imageURL(unknownTiff), QUrl::fromLocalFile(path(QStringLiteral("blobs/U.tiff"))));
    EXPECT_EQ(store->imageURL(rich), std::nullopt);

    QList<QList<QUrl>> reported;
    store->onRemoveFiles = [&](const QList<QUrl>& urls) { reported.append(urls); };
    store->removeFiles(storeItem(QStringLiteral("plain"), 0));
    EXPECT_TRUE(reported.isEmpty());

    put(QStringLiteral("blobs/C.png"), "png");
    store->removeFiles(rich);
    store->removeFiles(converted);
    EXPECT_FALSE(exists(QStringLiteral("blobs/R-1.dat")));
    EXPECT_FALSE(exists(QStringLiteral("blobs/C.png")));
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0].size(), 2) << "both extras, the missing one too";
    EXPECT_EQ(reported[1], QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("blobs/C.png")))});
}

TEST_F(ClipboardStoreTest, PublishedValuesAndReload)
{
    auto store = open();
    // (new size, size the store still reports) for each notification.
    std::vector<std::pair<std::size_t, std::size_t>> heard;
    auto subscription = store->subscribeItems(
        [&](const std::vector<ClipboardItem>& items) { heard.emplace_back(items.size(), store->items().size()); });
    Access::cachedSortedItems(*store) = std::make_shared<const ClipboardResults::Rows>();
    Access::change(*store, {storeItem(QStringLiteral("a"), 1)});
    EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 0}})) << "heard before the change";
    EXPECT_FALSE(Access::cachedSortedItems(*store)) << "every assignment clears the display order";
    subscription.cancel();

    // A reload drops the pending save and reads what the folder holds now.
    put(QStringLiteral("history.json"), ClipboardJson::encodeItems({storeItem(QStringLiteral("disk"), 9)}));
    store->reloadFromDisk();
    EXPECT_FALSE(store->saveScheduled());
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items().front().text, QStringLiteral("disk"));
    sim->clock().advance(1);
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), 0);
}

TEST_F(ClipboardStoreTest, AGoldenHistoryLoadsAndSavesBackToTheSameJson)
{
    const QString fixtures = TestPaths::fixtures() + QStringLiteral("/clipboard/");
    for (const QString& name : {QStringLiteral("history.json"), QStringLiteral("groups.json")}) {
        QFile file(fixtures + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        put(name, file.readAll());
    }
    const QByteArray history = contents(QStringLiteral("history.json"));
    const QByteArray groups = contents(QStringLiteral("groups.json"));
    auto store = open();
    ASSERT_EQ(store->items().size(), 4u);
    EXPECT_EQ(store->items()[2].fileNames(), (QStringList{"report final.pdf", "Pictures"}));
    EXPECT_EQ(store->items()[3].fileNames(), (QStringList{"照片"}));
    ASSERT_TRUE(store->saveNow());

    const auto same = [](const QByteArray& a, const QByteArray& b) {
        return nlohmann::json::parse(a.toStdString()) == nlohmann::json::parse(b.toStdString());
    };
    EXPECT_TRUE(same(contents(QStringLiteral("history.json")), history))
        << contents(QStringLiteral("history.json")).toStdString();
    EXPECT_TRUE(same(contents(QStringLiteral("groups.json")), groups));
    EXPECT_TRUE(contents(QStringLiteral("history.json")).contains("会议纪要")) << "non-ASCII text written raw";
}

TEST_F(ClipboardStoreTest, TheDefaultFolderAndAStoreWithoutOne)
{
    const QByteArray home = qgetenv("HOME"), xdg = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (xdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdg);
    });

    qputenv("XDG_DATA_HOME", temp.file(QStringLiteral("data")).toLocal8Bit());
    EXPECT_EQ(ClipboardStore::defaultDirectory(), temp.file(QStringLiteral("data/Tovrane/Clipboard")));
    {
        ClipboardStore store;
        EXPECT_EQ(store.directory(), temp.file(QStringLiteral("data/Tovrane/Clipboard")));
        EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("data")))) << "nothing is created at construction";
    }

    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "");
    EXPECT_EQ(ClipboardStore::defaultDirectory(), std::nullopt);
    const QString previousCurrent = QDir::currentPath();
    QDir().mkpath(temp.file(QStringLiteral("cwd")));
    QDir::setCurrent(temp.file(QStringLiteral("cwd")));
    {
        LogCapture log;
        ClipboardStore store;
        EXPECT_TRUE(store.directory().isEmpty());
        Access::change(store, {storeItem(QStringLiteral("kept in memory"), 1)});
        EXPECT_FALSE(store.saveNow());
        sim->clock().advance(1);
        Access::drain(store);
        EXPECT_EQ(store.items().size(), 1u);
        ClipboardItem image;
        image.imageFile = QStringLiteral("A.png");
        EXPECT_EQ(store.imageURL(image), std::nullopt);
        EXPECT_EQ(log.records().size(), 1u) << "one line, once";
    }
    QDir::setCurrent(previousCurrent);
    EXPECT_TRUE(QDir(temp.file(QStringLiteral("cwd"))).isEmpty()) << "nothing written relative to the working folder";
}

TEST_F(ClipboardStoreTest, TextThatUtf8CannotHoldDoesNotFailTheSave)
{
    auto store = open();
    ClipboardItem item = storeItem(QStringLiteral("x"), 1);
    item.text = QStringLiteral("a") + QChar(char16_t(0xDC00)) + QChar(0) + QStringLiteral("b");
    item.note = QString(QChar(char16_t(0xD83D)));
    Access::change(*store, {item});
    EXPECT_TRUE(store->saveNow());
    store.reset();
    store = open();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items().front().text->size(), 4);
}
