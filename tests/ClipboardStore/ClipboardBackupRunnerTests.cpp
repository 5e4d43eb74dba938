#include "BackupTestSupport.h"
#include "ClipboardStore/ClipboardBackup.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/TempFolder.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Access = ClipboardStoreTestAccess;
using Case = ClipboardBackup::BackupError::Case;
using Op = HookedFiles::Op;

WallTime runnerAt(std::int64_t secondsSince1970) { return WallTime(std::chrono::seconds(secondsSince1970)); }

ClipboardItem runnerItem(ClipboardItem::Kind kind, std::int64_t lastUsed)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.fingerprint = QString(64, QLatin1Char('b'));
    item.created = item.lastUsed = runnerAt(lastUsed);
    return item;
}

// Runs one operation through the caller's side and waits for its result on the main thread.
template <typename Start>
std::optional<ClipboardBackup::Result> runAndWait(Start start)
{
    std::optional<ClipboardBackup::Result> result;
    start([&](const ClipboardBackup::Result& r) { result = r; });
    waitFor([&] { return result.has_value(); });
    return result;
}

}  // namespace

class ClipboardBackupRunnerTest : public ::testing::Test {
protected:
    QString folder(const QString& name) const { return temp.file(name); }
    void put(const QString& file, const QByteArray& data) { ASSERT_TRUE(writeFile(file, data)); }
    QByteArray contents(const QString& file) const { return readFile(file); }
    std::unique_ptr<ClipboardStore> open(const QString& dir, std::shared_ptr<ClipboardStoreFiles> files = {})
    {
        return std::make_unique<ClipboardStore>(dir, ClipboardStore::ReadImageText(), std::move(files));
    }

    SimHost::Scope sim;
    TempFolder temp;
};

TEST_F(ClipboardBackupRunnerTest, AFullHistoryComesBackEqualAfterExportAndRestore)
{
    const QString source = folder(QStringLiteral("source"));
    const ClipboardGroup work{QUuid::createUuid(), QStringLiteral("工作")};
    const ClipboardGroup home{QUuid::createUuid(), QStringLiteral("家")};

    ClipboardItem rich = runnerItem(ClipboardItem::Kind::text, 1'700'000'500);
    rich.text = QStringLiteral("带格式的文字");
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("R-0.dat")},
                       {QStringLiteral("public.html"), QStringLiteral("R-1.dat")}};
    rich.note = QStringLiteral("备注");
    rich.noteColor = ClipboardNoteColor::green;
    rich.groupID = work.id;
    rich.manualOrder = 2;
    ClipboardItem image = runnerItem(ClipboardItem::Kind::image, 1'700'000'400);
    image.imageFile = ClipboardJson::uuidText(image.id) + QStringLiteral(".png");
    image.imageWidth = 3;
    image.imageHeight = 2;
    image.imageText = QStringLiteral("识别的文字");
    image.pinned = true;
    image.masked = true;
    ClipboardItem files = runnerItem(ClipboardItem::Kind::files, 1'700'000'300);
    files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/报告 final.pdf"))};
    files.groupID = home.id;
    files.lastPasted = runnerAt(1'700'000'350);
    ClipboardItem pending = runnerItem(ClipboardItem::Kind::files, 1'700'000'200);
    pending.remoteFiles = RemoteFileInfo{QUuid::createUuid(),
                                         QStringLiteral("dev"),
                                         QStringLiteral("书房"),
                                         5,
                                         {SharedFileEntry{0, QStringLiteral("a.txt"), false, 5, 1'700'000'000'000}}};
    pending.sourceDeviceID = QStringLiteral("dev");
    pending.sourceDeviceName = QStringLiteral("书房");
    pending.sourcePlatform = SyncPlatform::windows;

    put(source + QStringLiteral("/history.json"), ClipboardJson::encodeItems({rich, image, files, pending}));
    put(source + QStringLiteral("/groups.json"), ClipboardJson::encodeGroups({work, home}));
    put(source + QStringLiteral("/blobs/R-0.dat"), "{\\rtf1 带格式}");
    put(source + QStringLiteral("/blobs/R-1.dat"), "<b>带格式</b>");
    put(source + QStringLiteral("/blobs/") + *image.imageFile, QByteArray("\x89PNG\r\n\x1a\n\0\0binary", 16));

    auto original = open(source);
    ASSERT_EQ(original->items().size(), 4u);
    const QString backup = folder(QStringLiteral("out/备份.zip"));
    QDir().mkpath(folder(QStringLiteral("out")));
    const auto exported = runAndWait(
        [&](auto done) { ClipboardBackup::runExport(*original, backup, runnerAt(1'750'000'000), done); });
    ASSERT_TRUE(exported && *exported) << exported->failure->description().toStdString();
    EXPECT_EQ(*exported->summary, (ClipboardBackup::Summary{4, 2, 3}));

    const QString target = folder(QStringLiteral("target"));
    auto restoredStore = open(target);
    ASSERT_TRUE(restoredStore->items().empty());
    const auto restored = runAndWait([&](auto done) { ClipboardBackup::runRestore(*restoredStore, backup, done); });
    ASSERT_TRUE(restored && *restored) << restored->failure->description().toStdString();
    EXPECT_EQ(*restored->summary, (ClipboardBackup::Summary{4, 2, 3}));

    // The runner reloaded the store: equal items (in the order saved) and groups.
    auto byId = [](std::vector<ClipboardItem> items) {
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return items;
    };
    EXPECT_EQ(byId(restoredStore->items()), byId(original->items()));
    EXPECT_EQ(restoredStore->groups(), original->groups());
    auto payloads = [](const QString& root) { return folderState(root + QStringLiteral("/blobs")); };
    EXPECT_EQ(payloads(target), payloads(source));
    EXPECT_EQ(payloads(target).size(), 3u);
    EXPECT_EQ(restoredStore->extraData(restoredStore->items().front()).size(), 2u);
}

TEST_F(ClipboardBackupRunnerTest, SavesWaitWhileARestoreRunsAndAFailedOneSavesAfterwards)
{
    const QString backup = folder(QStringLiteral("backup.zip"));
    ClipboardItem fromArchive = runnerItem(ClipboardItem::Kind::text, 1'750'000'000);
    fromArchive.text = QStringLiteral("from the archive");
    const QByteArray archivedHistory = ClipboardJson::encodeItems({fromArchive});

    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "a restore that succeeds" : "a restore that fails");
        ASSERT_TRUE(BackupZip::write(backup, succeeds ? std::vector<BackupZip::Entry>{{"history.json", archivedHistory}}
                                                      : std::vector<BackupZip::Entry>{{"groups.json", "[]"}}));
        const QString dir = folder(succeeds ? QStringLiteral("ok") : QStringLiteral("failing"));
        ClipboardItem current = runnerItem(ClipboardItem::Kind::text, 1'700'000'000);
        current.text = QStringLiteral("current");
        put(dir + QStringLiteral("/history.json"), ClipboardJson::encodeItems({current}));

        auto files = std::make_shared<HookedFiles>();
        // The restore stops at its validation step, after unpacking, until the test lets it go.
        files->holdWhen = [](Op op, const QString& path) {
            return op == Op::list && QFileInfo(path).fileName().startsWith(QStringLiteral("TovraneBackupRestore-"));
        };
        auto store = open(dir, files);
        std::optional<ClipboardBackup::Result> result;
        ClipboardBackup::runRestore(*store, backup, [&](const ClipboardBackup::Result& r) { result = r; });
        ASSERT_TRUE(files->waitUntilHeld());
        EXPECT_TRUE(store->savesHeld());

        // A copy recorded meanwhile: its save falls due but writes nothing.
        ClipboardItem copied = runnerItem(ClipboardItem::Kind::text, 1'800'000'000);
        copied.text = QStringLiteral("copied during the restore");
        std::vector<ClipboardItem> items = store->items();
        items.push_back(copied);
        Access::change(*store, items);
        sim->clock().advance(0.6);
        Access::drain(*store);
        EXPECT_FALSE(store->saveNow()) << "held: nothing is written";
        EXPECT_EQ(contents(dir + QStringLiteral("/history.json")), ClipboardJson::encodeItems({current}));

        files->release();
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_FALSE(store->savesHeld());
        sim->clock().advance(1);
        Access::drain(*store);
        if (succeeds) {
            ASSERT_TRUE(*result) << result->failure->description().toStdString();
            EXPECT_EQ(store->items(), std::vector<ClipboardItem>{fromArchive}) << "reloaded";
            EXPECT_EQ(contents(dir + QStringLiteral("/history.json")), archivedHistory) << "the held save was forgotten";
        } else {
            ASSERT_FALSE(*result);
            EXPECT_TRUE(result->failure->is(Case::unreadableHistory));
            const auto saved = ClipboardJson::decodeItems(contents(dir + QStringLiteral("/history.json")));
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->size(), 2u) << "the copy is saved once the hold ends";
        }
    }
}

TEST_F(ClipboardBackupRunnerTest, AnExportWhoseSaveFailsWritesNoArchive)
{
    const QString dir = folder(QStringLiteral("store"));
    auto files = std::make_shared<HookedFiles>();
    files->failWhen = [](Op op, const QString& path, const QString&) {
        return op == Op::write && path.endsWith(QStringLiteral("/history.json"));
    };
    auto store = open(dir, files);
    Access::change(*store, {runnerItem(ClipboardItem::Kind::text, 1)});

    const QString backup = folder(QStringLiteral("backup.zip"));
    const auto exported = runAndWait([&](auto done) { ClipboardBackup::runExport(*store, backup, runnerAt(0), done); });
    ASSERT_TRUE(exported);
    ASSERT_FALSE(*exported);
    EXPECT_EQ(exported->failure->description(), QStringLiteral("保存剪贴板历史失败"));
    EXPECT_FALSE(QFileInfo::exists(backup));
}
