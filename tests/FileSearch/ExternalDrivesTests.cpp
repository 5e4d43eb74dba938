// External drives on the simulated host: which volumes are drives, the reconciliation when one is
// mounted or unmounted, drive scans (walk, snapshot save, restore, replay), drive changes and the
// saves of changed drives. The drives' folders are real temporary folders; the mount table, the
// event streams and the clock are the simulated host's.

#include "FileIndexFixture.h"
#include "Platform/Sim/SimFileSystemEvents.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/SystemEvents.h"
#include "Platform/Volumes.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>

using namespace FileSearchFixtures;
using FileIndexFixture::RecordingContentLink;
using E = FileSystemEvents;

namespace {

class DriveTest : public FileIndexFixture::IndexTest {
protected:
    std::shared_ptr<FileIndex> index;
    std::shared_ptr<RecordingContentLink> content = std::make_shared<RecordingContentLink>();
    std::shared_ptr<DriveIndexCache> cache;
    QString media;

    void SetUp() override
    {
        IndexTest::SetUp();
        media = tmp.path() + QStringLiteral("/media");
        cache = std::make_shared<DriveIndexCache>(tmp.path() + QStringLiteral("/support/DriveIndex"));
    }
    void TearDown() override
    {
        if (index) settle(*index);
    }

    QString drive(const QString& name) const { return media + QLatin1Char('/') + name; }

    // A USB stick with a file system UUID, its files made first.
    QString mountStick(const QString& name, const QStringList& files, const QString& uuid = {})
    {
        const QString point = drive(name);
        for (const QString& f : files) makeFile(point + QLatin1Char('/') + f);
        makeFolder(point);
        Volumes::Values v;
        v.type = QStringLiteral("exfat");
        v.uuid = uuid.isEmpty() ? name + QStringLiteral("-UUID") : uuid;
        v.name = name;
        v.totalCapacity = 1 << 30;
        host->simVolumes().mount({point, v.type, QStringLiteral("/dev/sd") + name, {}, 0, 0}, v);
        return point;
    }

    void startIndex(std::vector<FileSearchLocation> locations = {}, bool includeDrives = true)
    {
        FileIndex::Options o;
        o.mainRoots = {home};
        o.mountedVolumes = [this] { return volumes; };
        o.hasContentKind = [](const QString& name) { return name.endsWith(QLatin1String(".txt")); };
        o.driveCache = cache;
        index = FileIndex::create(std::move(o));
        index->setIncludeExternalDrives(includeDrives);
        index->setIndexedLocations(locations);
        index->setContentIndex(content);
        index->start();
        settle(*index);
    }
    void advance(double seconds)
    {
        host->clock().advance(seconds);
        settle(*index);
        index->driveCacheQueue().sync([] {});
    }
    qint64 reads() const { return index->foldersReadForTesting(); }
    QSet<QString> dirty()
    {
        QSet<QString> out;
        index->queue().sync([&] { out = index->dirtyDriveRoots(); });
        return out;
    }
    QStringList streams()
    {
        QStringList out;
        index->watchQueue().sync([&] { out = index->externalStreamRoots(); });
        return out;
    }
    std::optional<DriveIndexCache::Snapshot> saved(const QString& root)
    {
        index->driveCacheQueue().sync([] {});
        const auto identity = DriveIdentity::current(root);
        if (!identity) return std::nullopt;
        return cache->load(root, *identity, {});
    }
};

// MARK: - Which volumes are drives

TEST_F(DriveTest, OnlyLocalBrowsableVolumesInTheVolumeFolderThatAreNoImagesAreDrives)
{
    auto mountWith = [&](const QString& point, const QString& type, auto&& change) {
        makeFolder(point);
        Volumes::Values v;
        v.type = type;
        v.name = QFileInfo(point).fileName();
        change(v);
        host->simVolumes().mount({point, type, QStringLiteral("/dev/x"), {}, 0, 0}, v);
    };
    auto none = [](Volumes::Values&) {};
    mountWith(drive(QStringLiteral("B")), QStringLiteral("vfat"), none);
    mountWith(drive(QStringLiteral("Image")), QStringLiteral("iso9660"), [](Volumes::Values& v) { v.isDiskImage = true; });
    mountWith(drive(QStringLiteral("Share")), QStringLiteral("cifs"), none);
    mountWith(drive(QStringLiteral("Hidden")), QStringLiteral("ext4"), [](Volumes::Values& v) { v.isBrowsable = false; });
    mountWith(drive(QStringLiteral("Boot")), QStringLiteral("ext4"), [](Volumes::Values& v) { v.isRootFileSystem = true; });
    mountWith(tmp.path() + QStringLiteral("/mnt/data"), QStringLiteral("ext4"), none);
    mountWith(drive(QStringLiteral("A")), QStringLiteral("exfat"), none);
    EXPECT_EQ(FileIndex::driveRoots(), QStringList({drive(QStringLiteral("A")), drive(QStringLiteral("B"))}));
    EXPECT_TRUE(FileIndex::isDiskImage(drive(QStringLiteral("Image"))));
    EXPECT_FALSE(FileIndex::isDiskImage(drive(QStringLiteral("A"))));
    EXPECT_FALSE(FileIndex::isDiskImage(tmp.path() + QStringLiteral("/nothing")));
}

TEST_F(DriveTest, RevokingTokensTakesTheRootsUnderAFolderOnly)
{
    startIndex();
    const QStringList roots{QStringLiteral("/Volumes/A"), QStringLiteral("/Volumes/A/Photos"), QStringLiteral("/Volumes/AB")};
    const int token = index->assignDriveToken(roots);
    index->revokeDriveTokens({QStringLiteral("/Volumes/A")});
    EXPECT_EQ(index->activeDriveRoots(roots, token), QStringList{QStringLiteral("/Volumes/AB")});
    EXPECT_TRUE(index->activeDriveRoots(roots, token + 1).isEmpty());
    const int next = index->assignDriveToken(roots);
    EXPECT_GT(next, token);
    index->revokeDriveTokens({QStringLiteral("/")});
    EXPECT_TRUE(index->activeDriveRoots(roots, next).isEmpty());
}

// MARK: - Mount, walk, save, unmount, restore

TEST_F(DriveTest, AStickIsWalkedSavedDroppedAndRestoredFromItsSnapshot)
{
    makeFile(at(QStringLiteral("local.txt")));
    startIndex();
    LogCapture log;
    const QString stick = mountStick(QStringLiteral("STICK"), {QStringLiteral("a/report.txt"), QStringLiteral("b/photo.jpg")});
    EXPECT_TRUE(index->isScanningDrives().value());
    EXPECT_EQ(index->currentDrives(), QStringList{stick});
    settle(*index);
    EXPECT_FALSE(index->isScanningDrives().value());
    EXPECT_EQ(found(*index, QStringLiteral("report")), QStringList{stick + QStringLiteral("/a/report.txt")});
    EXPECT_EQ(streams(), QStringList{stick});
    // The walked drive is handed to the content index and saved.
    const auto calls = content->taken();
    EXPECT_TRUE(std::any_of(calls.syncedFolders.begin(), calls.syncedFolders.end(),
                            [&](const QStringList& f) { return f.contains(stick + QStringLiteral("/a")); }));
    auto snapshot = saved(stick);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->folders.size(), 3);
    EXPECT_EQ(log.count(QStringLiteral("文件索引：已保存外接盘缓存 ") + stick), 1);

    ASSERT_TRUE(host->simVolumes().unmount(stick));
    settle(*index);
    EXPECT_TRUE(found(*index, QStringLiteral("report")).isEmpty());
    EXPECT_TRUE(indexedFolders(*index).filter(stick).isEmpty());
    EXPECT_TRUE(streams().isEmpty());

    // Plugged in again, after a file was added elsewhere: back from the snapshot at once, then the
    // walk against the restored tables reads afresh only the folder that changed.
    makeFile(stick + QStringLiteral("/a/added.txt"));
    const qint64 before = reads();
    mountStick(QStringLiteral("STICK"), {});
    settle(*index);
    EXPECT_EQ(log.count(QStringLiteral("文件索引：外接硬盘从缓存恢复 ") + stick), 1);
    EXPECT_EQ(found(*index, QStringLiteral("added")), QStringList{stick + QStringLiteral("/a/added.txt")});
    EXPECT_EQ(reads() - before, 1);
    EXPECT_EQ(log.count(QStringLiteral("文件索引：外接硬盘就绪（缓存 1 块、扫描 0 块）")), 1);
    // Only the changed folder goes to the content index.
    const auto restoredCalls = content->taken();
    ASSERT_EQ(restoredCalls.syncedFolders.size(), 1u);
    EXPECT_EQ(restoredCalls.syncedFolders[0], QStringList{stick + QStringLiteral("/a")});
    // The changed drive is saved again.
    snapshot = saved(stick);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->folders.value(stick + QStringLiteral("/a")).indexOfName(QStringLiteral("added.txt")));
}

TEST_F(DriveTest, ASnapshotOfAnotherVolumeAtTheSamePathIsReplacedByAWalk)
{
    startIndex();
    const QString stick = mountStick(QStringLiteral("STICK"), {QStringLiteral("one.txt")}, QStringLiteral("FIRST"));
    settle(*index);
    host->simVolumes().unmount(stick);
    settle(*index);
    QDir(stick).removeRecursively();
    LogCapture log;
    mountStick(QStringLiteral("STICK"), {QStringLiteral("two.txt")}, QStringLiteral("SECOND"));
    settle(*index);
    EXPECT_EQ(log.count(QStringLiteral("从缓存恢复")), 0);
    EXPECT_EQ(found(*index, QStringLiteral("txt")), QStringList{stick + QStringLiteral("/two.txt")});
    ASSERT_TRUE(saved(stick));
}

TEST_F(DriveTest, AResumableIdReplaysTheHistoryAndNoWalkFollows)
{
    startIndex();
    host->simFileSystemEvents().post(at(QStringLiteral("x")), E::itemIsFile | E::itemCreated);  // ids start above 0
    const QString stick = mountStick(QStringLiteral("STICK"), {QStringLiteral("a/one.txt")});
    settle(*index);
    ASSERT_TRUE(saved(stick));
    host->simVolumes().unmount(stick);
    settle(*index);
    // Changed while away, with the device's history recording it.
    makeFile(stick + QStringLiteral("/a/two.txt"));
    host->simFileSystemEvents().post(stick + QStringLiteral("/a/two.txt"), E::itemIsFile | E::itemCreated);
    const qint64 before = reads();
    mountStick(QStringLiteral("STICK"), {});
    settle(*index);
    advance(1.0);
    advance(0.1);
    EXPECT_EQ(found(*index, QStringLiteral("two")), QStringList{stick + QStringLiteral("/a/two.txt")});
    EXPECT_EQ(reads(), before);
}

TEST_F(DriveTest, ALocationOnADriveBecomesADriveRootAndFollowsTheStick)
{
    const QString stick = drive(QStringLiteral("STICK"));
    const FileSearchLocation photos{QUuid::createUuid(), stick + QStringLiteral("/Photos"), std::nullopt};
    const FileSearchLocation missing{QUuid::createUuid(), stick + QStringLiteral("/Missing"), std::nullopt};
    startIndex({photos, missing}, false);
    mountStick(QStringLiteral("STICK"), {QStringLiteral("Photos/cat.jpg")});
    settle(*index);
    // Drives off: only the existing location is a drive root.
    EXPECT_EQ(index->currentDrives(), QStringList{photos.path});
    EXPECT_EQ(found(*index, QStringLiteral("cat")), QStringList{photos.path + QStringLiteral("/cat.jpg")});
    EXPECT_EQ(index->locationStatuses().value().at(photos.id), FileSearchLocationStatus::ready);
    QDir(stick).removeRecursively();
    host->simVolumes().unmount(stick);
    settle(*index);
    EXPECT_TRUE(index->currentDrives().isEmpty());
    EXPECT_EQ(index->locationStatuses().value().at(photos.id), FileSearchLocationStatus::unavailable);
    EXPECT_TRUE(found(*index, QStringLiteral("cat")).isEmpty());
}

TEST_F(DriveTest, DrivesOnListTheVolumeBeforeItsLocationsAndAMissingLocationEndsUnavailable)
{
    const QString stick = drive(QStringLiteral("STICK"));
    const FileSearchLocation photos{QUuid::createUuid(), stick + QStringLiteral("/Photos"), std::nullopt};
    const FileSearchLocation missing{QUuid::createUuid(), stick + QStringLiteral("/Missing"), std::nullopt};
    startIndex({photos, missing});
    mountStick(QStringLiteral("STICK"), {QStringLiteral("Photos/cat.jpg")});
    EXPECT_EQ(index->currentDrives(), QStringList({stick, photos.path, missing.path}));
    EXPECT_EQ(index->locationStatuses().value().at(photos.id), FileSearchLocationStatus::indexing);
    settle(*index);
    EXPECT_EQ(index->locationStatuses().value().at(photos.id), FileSearchLocationStatus::ready);
    EXPECT_EQ(index->locationStatuses().value().at(missing.id), FileSearchLocationStatus::unavailable);
    EXPECT_EQ(found(*index, QStringLiteral("cat")), QStringList{photos.path + QStringLiteral("/cat.jpg")});
}

TEST_F(DriveTest, AMountDuringTheFirstScanRebuildsAndAnUnchangedListChangesNothing)
{
    FileIndex::Options o;
    o.mainRoots = {home};
    o.mountedVolumes = [this] { return volumes; };
    index = FileIndex::create(std::move(o));
    index->start();
    // The first scan has not finished: the mount rebuilds.
    const QString stick = mountStick(QStringLiteral("STICK"), {QStringLiteral("a.txt")});
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("a")), QStringList{stick + QStringLiteral("/a.txt")});
    const int scans = index->activeDriveScans();
    const QStringList before = streams();
    // A disk image mounted now is no drive: nothing changes.
    makeFolder(drive(QStringLiteral("Image")));
    Volumes::Values image;
    image.isDiskImage = true;
    host->simVolumes().mount({drive(QStringLiteral("Image")), QStringLiteral("iso9660"), QStringLiteral("/dev/loop0"), {}, 0, 0},
                             image);
    EXPECT_FALSE(index->isScanningDrives().value());
    EXPECT_EQ(index->activeDriveScans(), scans);
    settle(*index);
    EXPECT_EQ(streams(), before);
}

TEST_F(DriveTest, AScanWhoseTokenWasRevokedMergesNothingAndStillEnds)
{
    startIndex();
    const QString a = mountStick(QStringLiteral("A"), {QStringLiteral("a.txt")});
    const QString b = mountStick(QStringLiteral("B"), {QStringLiteral("b.txt")});
    settle(*index);
    host->simVolumes().unmount(a);
    host->simVolumes().unmount(b);
    settle(*index);
    // Remounted at once: the first mount's scan is stale and refused; the last one fills the drive.
    const QString again = mountStick(QStringLiteral("A"), {});
    host->simVolumes().unmount(again);
    mountStick(QStringLiteral("A"), {});
    EXPECT_TRUE(index->isScanningDrives().value());
    settle(*index);
    EXPECT_FALSE(index->isScanningDrives().value());
    EXPECT_EQ(index->activeDriveScans(), 0);
    EXPECT_EQ(found(*index, QStringLiteral("txt")), QStringList{a + QStringLiteral("/a.txt")});

    // A scan started by hand with a token that no root holds merges nothing.
    makeFile(b + QStringLiteral("/c.txt"));
    index->driveQueue().sync([&] { index->scanDrives({b}, {}, {}, index->searchSnapshot().generation, 9999, false); });
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("txt")), QStringList{a + QStringLiteral("/a.txt")});
}

TEST_F(DriveTest, ADriveWhoseStreamCannotBeMadeIsLoggedAndStillIndexed)
{
    startIndex();
    host->simFileSystemEvents().setFailsToCreate(true);
    LogCapture log;
    const QString stick = mountStick(QStringLiteral("STICK"), {QStringLiteral("a.txt")});
    settle(*index);
    EXPECT_EQ(log.count(QStringLiteral("文件索引：无法跟踪外接盘变化：") + stick), 1);
    EXPECT_TRUE(streams().isEmpty());
    EXPECT_EQ(found(*index, QStringLiteral("a")), QStringList{stick + QStringLiteral("/a.txt")});
    host->simFileSystemEvents().setFailsToCreate(false);
}

TEST_F(DriveTest, TwoDrivesInOneScanWithOneUnmountedHalfWay)
{
    startIndex();
    const QString a = mountStick(QStringLiteral("A"), {QStringLiteral("x/alpha.txt")});
    const QString b = mountStick(QStringLiteral("B"), {QStringLiteral("y/beta.txt")});
    settle(*index);
    cache->clearAll();
    // A rebuild hands both drives to one scan, held on the drive queue until A is gone.
    index->rebuild(false);
    std::promise<void> release;
    auto released = release.get_future().share();
    index->driveQueue().async([released] { released.wait(); });
    for (int i = 0; i < 3; ++i) {
        index->scanQueue().sync([] {});
        index->queue().sync([] {});
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(index->isIndexing().value());
    host->simVolumes().unmount(a);
    EXPECT_EQ(index->currentDrives(), QStringList{b});
    release.set_value();
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("txt")), QStringList{b + QStringLiteral("/y/beta.txt")});
    EXPECT_TRUE(indexedFolders(*index).filter(a).isEmpty());
    EXPECT_FALSE(index->isScanningDrives().value());
    QStringList scanned;
    index->queue().sync([&] { scanned = index->scannedRoots(); });
    EXPECT_TRUE(scanned.contains(b));
    EXPECT_FALSE(scanned.contains(a));
}

// MARK: - Drive changes

TEST_F(DriveTest, NameChecksUseTheStoredTableUntilTheNinthReadsTheFolder)
{
    QStringList files;
    for (int i = 0; i < 10; ++i) files << QStringLiteral("f/%1.txt").arg(i);
    startIndex();
    const QString stick = mountStick(QStringLiteral("STICK"), files);
    settle(*index);
    content->taken();
    FileIndexChanges changes;
    for (int i = 0; i < 10; ++i)
        changes.files.insert(stick + QStringLiteral("/f/%1.txt").arg(i), FileIndexChanges::FileChange::checkName);
    // The same file reported twice within the window: merged into one name check.
    FileIndexChanges again;
    again.files.insert(stick + QStringLiteral("/f/0.txt"), FileIndexChanges::FileChange::contents);
    index->queue().sync([&] {
        index->enqueueDriveChanges(changes);
        index->enqueueDriveChanges(again);
    });
    advance(0.1);
    const auto calls = content->taken();
    // Eight files went straight to the content index; the folder was read once for the rest.
    ASSERT_FALSE(calls.syncedFiles.empty());
    EXPECT_EQ(calls.syncedFiles.front().first.size(), 8);
    EXPECT_TRUE(calls.syncedFiles.front().second.empty());
    EXPECT_EQ(calls.syncedFiles.size(), 2u);
    EXPECT_TRUE(dirty().isEmpty());
}

TEST_F(DriveTest, AModifiedDocumentGoesOnlyToTheContentIndexAndANewFileIsSavedAMinuteLater)
{
    startIndex();
    const QString stick = mountStick(QStringLiteral("STICK"),
                                     {QStringLiteral("doc.txt"), QStringLiteral(".hidden.txt"), QStringLiteral("pic.jpg")});
    settle(*index);
    content->taken();
    for (const char* name : {"doc.txt", ".hidden.txt", "pic.jpg"})
        host->simFileSystemEvents().post(stick + QLatin1Char('/') + QLatin1String(name), E::itemIsFile | E::itemModified);
    advance(1.0);
    advance(0.1);
    auto calls = content->taken();
    ASSERT_EQ(calls.syncedFiles.size(), 1u);
    EXPECT_EQ(calls.syncedFiles[0].first, QStringList{stick + QStringLiteral("/doc.txt")});
    EXPECT_TRUE(dirty().isEmpty());

    makeFile(stick + QStringLiteral("/new.txt"));
    host->simFileSystemEvents().post(stick + QStringLiteral("/new.txt"), E::itemIsFile | E::itemCreated);
    advance(1.0);
    advance(0.1);
    EXPECT_EQ(found(*index, QStringLiteral("new")), QStringList{stick + QStringLiteral("/new.txt")});
    EXPECT_EQ(dirty(), QSet<QString>{stick});
    EXPECT_FALSE(saved(stick)->folders.value(stick).indexOfName(QStringLiteral("new.txt")));
    advance(59.0);
    EXPECT_FALSE(saved(stick)->folders.value(stick).indexOfName(QStringLiteral("new.txt")));
    advance(1.0);
    EXPECT_TRUE(saved(stick)->folders.value(stick).indexOfName(QStringLiteral("new.txt")));
    EXPECT_TRUE(dirty().isEmpty());
}

TEST_F(DriveTest, ADelayedSaveAfterARebuildOrWhileSuspendedSavesNothingAndKeepsTheMark)
{
    startIndex();
    const QString stick = mountStick(QStringLiteral("STICK"), {QStringLiteral("a.txt")});
    settle(*index);
    index->queue().sync([&] { index->markDriveDirty(stick + QStringLiteral("/sub")); });
    index->rebuild(false);
    settle(*index);
    advance(60.0);
    EXPECT_EQ(dirty(), QSet<QString>{stick});

    // Suspended: the next save finds the index paused; the drive stays dirty until quitting.
    makeFile(stick + QStringLiteral("/b.txt"));
    index->queue().sync([&] { index->apply({{stick, false}}); });
    host->simSystemEvents().post(SystemEvent::screensDidSleep);
    advance(60.0);
    EXPECT_EQ(dirty(), QSet<QString>{stick});
    EXPECT_FALSE(saved(stick)->folders.value(stick).indexOfName(QStringLiteral("b.txt")));
    index->prepareForQuit();
    EXPECT_TRUE(saved(stick)->folders.value(stick).indexOfName(QStringLiteral("b.txt")));
    EXPECT_TRUE(dirty().isEmpty());
}

TEST_F(DriveTest, QuittingSavesOnlyDirtyDrivesOfAtMostFiftyThousandEntries)
{
    startIndex();
    const QString small = mountStick(QStringLiteral("SMALL"), {QStringLiteral("a.txt")});
    const QString large = mountStick(QStringLiteral("LARGE"), {QStringLiteral("a.txt")});
    settle(*index);
    auto filled = [](int names) {
        FolderEntries t;
        for (int i = 0; i < names; ++i) {
            t.items.append(t.store(QStringLiteral("n%1").arg(i), 0));
            ++t.count;
        }
        return t;
    };
    index->queue().sync([&] {
        QSet<QString> none;
        index->mergeDriveBatch({{small + QStringLiteral("/many"), filled(40000)}}, QStringList{small}, none, false);
        index->mergeDriveBatch({{large + QStringLiteral("/many"), filled(60000)}}, QStringList{large}, none, false);
        index->markDriveDirty(small);
        index->markDriveDirty(large);
    });
    index->prepareForQuit();
    EXPECT_TRUE(saved(small)->folders.contains(small + QStringLiteral("/many")));
    EXPECT_FALSE(saved(large)->folders.contains(large + QStringLiteral("/many")));
}

}  // namespace
