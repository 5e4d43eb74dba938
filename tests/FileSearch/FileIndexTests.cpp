// The file index service: start and stop, rebuilds and their generations, suspension, the
// content link, and the path utilities, on the simulated host over real folders.

#include "FileIndexFixture.h"
#include "Platform/Sim/SimFileSystemEvents.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/SystemEvents.h"
#include "support/Gate.h"
#include "support/LogCapture.h"

#include <QFile>

#include <tuple>

#include <gtest/gtest.h>

using namespace FileSearchFixtures;
using FileIndexFixture::RecordingContentLink;

namespace {

class FileIndexService : public FileIndexFixture::IndexTest { };

TEST_F(FileIndexService, AFirstRebuildIndexesTheHomeFolderAndLogsTheFirstPass)
{
    makeFile(at(QStringLiteral("Documents/report.txt")));
    makeFile(at(QStringLiteral("Music/song.mp3")));
    LogCapture log;
    auto index = makeIndex();
    std::vector<bool> indexing;
    auto watching = index->isIndexing().subscribe([&](bool v) { indexing.push_back(v); });
    index->start();
    index->start();  // the second start does nothing
    settle(*index);
    // Documents and Music in home, one file in each.
    EXPECT_EQ(index->fileCount().value(), 4);
    EXPECT_EQ(indexing, std::vector<bool>({false, true, false}));
    EXPECT_TRUE(index->lastIndexed().value().has_value());
    EXPECT_EQ(log.count(QStringLiteral("文件索引：第一轮 4 个，用时")), 1);
    EXPECT_EQ(found(*index, QStringLiteral("report")), QStringList{at(QStringLiteral("Documents/report.txt"))});
    // The blocks' bits, built once the first pass is published, reach the searches' copy too.
    const IndexedFolders searched = index->searchSnapshot().folders;
    for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
        if (!searched.partitions()[size_t(k)].isEmpty()) {
            EXPECT_NE(searched.blockGrams(k, 0), nullptr) << k;
        }
    }
    // Every table comes summarized from the reading threads, as summarize() makes it.
    for (auto it = searched.begin(); it != searched.end(); ++it) {
        FolderEntries fresh = it.entries();
        fresh.summarize();
        ASSERT_TRUE(it.entries().summarized());
        EXPECT_TRUE(std::tie(it.entries().leads, it.entries().lengths, it.entries().wordStarts, it.entries().grams)
                    == std::tie(fresh.leads, fresh.lengths, fresh.wordStarts, fresh.grams));
    }
    EXPECT_EQ(host->simFileSystemEvents().runningStreams(), 1);
    index->stop(false);
    settle(*index);
    EXPECT_EQ(index->fileCount().value(), 0);
    EXPECT_FALSE(index->lastIndexed().value().has_value());
    EXPECT_EQ(host->simFileSystemEvents().runningStreams(), 0);
    EXPECT_TRUE(found(*index, QStringLiteral("report")).isEmpty());
}

TEST_F(FileIndexService, StopBeforeStartAndLocationsBeforeStartOnlyStore)
{
    auto index = makeIndex();
    index->stop(true);
    const FileSearchLocation work{QUuid::createUuid(), at(QStringLiteral("Work")), std::nullopt};
    index->setIndexedLocations({work});
    settle(*index);
    EXPECT_EQ(index->searchSnapshot().generation, 0);
    EXPECT_FALSE(index->isIndexing().value());
    index->start();
    settle(*index);
    const int afterStart = index->searchSnapshot().generation;
    index->setIndexedLocations({work});  // equal: nothing happens
    EXPECT_EQ(index->searchSnapshot().generation, afterStart);
    const FileSearchLocation share{QUuid::createUuid(), QStringLiteral("/net/x"),
                                   FileSearchLocation::Share{QStringLiteral("nas"), QStringLiteral("x"), {}}};
    index->setIndexedLocations({work, share});  // only a network location more: no rebuild
    EXPECT_EQ(index->searchSnapshot().generation, afterStart);
    index->setIndexedLocations({});  // the local location went: a rebuild
    EXPECT_EQ(index->searchSnapshot().generation, afterStart + 1);
    settle(*index);
}

TEST_F(FileIndexService, ASecondRebuildDuringAFirstScanStopsTheFirstAtItsNextFolder)
{
    for (int i = 0; i < 5; ++i) makeFile(at(QStringLiteral("d%1/x/f.txt").arg(i)));
    auto index = makeIndex();
    std::vector<qint64> counts;
    auto counting = index->fileCount().subscribe([&](qint64 c) { counts.push_back(c); });
    // The first scan blocks while merging its first batch (the root), until the second rebuild is planned.
    Gate gate;
    index->queue().async([&] { gate.pass(); });
    index->start();
    gate.awaitArrival();
    index->rebuild(false);
    gate.open();
    settle(*index);
    // The first scan read at most the root (it may see the new plan before that); the second
    // read all 11 folders.
    EXPECT_GE(index->foldersReadForTesting(), 11);
    EXPECT_LE(index->foldersReadForTesting(), 12);
    EXPECT_EQ(index->fileCount().value(), 5 + 5 * 2);
    EXPECT_FALSE(index->isIndexing().value());
    // No count of the first scan's batch was ever published.
    for (qint64 c : counts) EXPECT_TRUE(c == 0 || c == 5 || c == 15) << c;
}

TEST_F(FileIndexService, APublishOvertakenByANewerRebuildChangesNothing)
{
    makeFile(at(QStringLiteral("a.txt")));
    auto index = makeIndex();
    index->start();
    settle(*index);
    const qint64 before = index->fileCount().value();
    makeFile(at(QStringLiteral("b.txt")));
    bool called = false;
    // The index queue publishes and then waits, so the newer plan cannot publish either.
    Gate gate;
    index->queue().async([&] {
        index->publishCount([&](qint64) { called = true; });
        gate.pass();
    });
    gate.awaitArrival();
    index->rebuild(false);  // before the main thread runs the publication's second half
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(index->fileCount().value(), before);
    gate.open();
    settle(*index);
}

TEST_F(FileIndexService, ALaterRebuildReplacesTheIndexAndDroppedLocationsArePruned)
{
    makeFile(at(QStringLiteral("old/gone.txt")));
    const QString outside = tmp.path() + QStringLiteral("/outside");
    makeFile(outside + QStringLiteral("/kept.txt"));
    auto index = makeIndex();
    auto content = std::make_shared<RecordingContentLink>();
    index->setContentIndex(content);
    const FileSearchLocation location{QUuid::createUuid(), outside, std::nullopt};
    index->setIndexedLocations({location});
    index->start();
    settle(*index);
    EXPECT_EQ(index->locationStatuses().value().at(location.id), FileSearchLocationStatus::ready);
    EXPECT_TRUE(indexedFolders(*index).contains(outside));
    QDir(at(QStringLiteral("old"))).removeRecursively();
    makeFile(at(QStringLiteral("new/fresh.txt")));
    content->taken();
    index->setIndexedLocations({});
    settle(*index);
    EXPECT_FALSE(indexedFolders(*index).contains(outside));
    EXPECT_FALSE(indexedFolders(*index).contains(at(QStringLiteral("old"))));
    // The new index is searched as a whole: what the rebuild read is found.
    EXPECT_EQ(found(*index, QStringLiteral("fresh")), QStringList{at(QStringLiteral("new/fresh.txt"))});
    const auto calls = content->taken();
    ASSERT_FALSE(calls.pruned.empty());
    EXPECT_EQ(calls.pruned.back().front(), home);
    EXPECT_FALSE(calls.pruned.back().contains(outside));
    ASSERT_FALSE(calls.removedMissing.empty());
    EXPECT_EQ(calls.removedMissing.back(), std::vector<ContentIndexScope>{ContentIndexScope::of(home, true)});
}

TEST_F(FileIndexService, AttachingTheContentIndexFeedsItOnceAndDetachingStopsIt)
{
    makeFile(at(QStringLiteral("Documents/a.txt")));
    auto index = makeIndex();
    index->start();
    settle(*index);
    auto content = std::make_shared<RecordingContentLink>();
    index->setContentIndex(content);
    index->setContentIndex(content);  // the same index again: nothing more
    settle(*index);
    const auto calls = content->taken();
    EXPECT_EQ(calls.searchRoots, std::vector<QStringList>{QStringList{home}});
    ASSERT_EQ(calls.syncedFolders.size(), 1u);
    EXPECT_EQ(calls.syncedFolders[0], QStringList({home, at(QStringLiteral("Documents"))}));
    EXPECT_EQ(calls.removedMissing.size(), 1u);
}

TEST_F(FileIndexService, SuspensionEndsOnceWithOneFlushWhenEveryCauseIsGone)
{
    makeFolder(at(QStringLiteral("Desktop")));
    auto index = makeIndex();
    index->start();
    settle(*index);
    auto& events = host->simSystemEvents();
    auto& fs = host->simFileSystemEvents();
    events.post(SystemEvent::screensDidSleep);
    events.post(SystemEvent::screenIsLocked);
    makeFile(at(QStringLiteral("Desktop/new.txt")));
    fs.post(at(QStringLiteral("Desktop/new.txt")), FileSystemEvents::itemIsFile | FileSystemEvents::itemCreated);
    host->clock().advance(1.0);  // the stream's latency
    settle(*index);
    host->clock().advance(5.0);  // no flush while suspended
    settle(*index);
    EXPECT_TRUE(found(*index, QStringLiteral("new")).isEmpty());
    events.post(SystemEvent::screensDidWake);  // still locked
    settle(*index);
    EXPECT_TRUE(found(*index, QStringLiteral("new")).isEmpty());
    events.post(SystemEvent::screenIsUnlocked);
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("new")), QStringList{at(QStringLiteral("Desktop/new.txt"))});
}

TEST_F(FileIndexService, SleepNoticesBeforeStartAreIgnored)
{
    auto index = makeIndex();
    host->simSystemEvents().post(SystemEvent::willSleep);
    index->start();
    settle(*index);
    makeFile(at(QStringLiteral("x.txt")));
    host->simFileSystemEvents().post(at(QStringLiteral("x.txt")), FileSystemEvents::itemIsFile | FileSystemEvents::itemCreated);
    host->clock().advance(1.0);
    settle(*index);
    host->clock().advance(3.0);
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("x")), QStringList{at(QStringLiteral("x.txt"))});
}

TEST(FileIndexUtilities, IndexesContentsAndUniquePaths)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/Users/a/Library/Caches/x", false}, {"/Users/a/.config", false},
        {"/Users/a/node_modules/p", false},   {"/System", false},
        {"/System/Library", false},           {"/SystemData", true},
        {"/Applications2/x", true},           {"/Users/a/Documents", true},
        {"/Users/a/webcache", false},         {"/Applications/Safari.app", false},
        {"/Users/a/build/x", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(FileIndex::indexesContents(QString::fromUtf8(path)), expected) << path;
    EXPECT_EQ(FileIndex::uniquePaths({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/a")}),
              QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(FileIndex::uniquePaths({QStringLiteral("/a"), QStringLiteral("/a/")}),
              QStringList({QStringLiteral("/a"), QStringLiteral("/a/")}));
}

TEST_F(FileIndexService, ExistingFileMatchesAnotherCaseOnlyOnACaseInsensitiveVolume)
{
    const QString mountPoint = tmp.path() + QStringLiteral("/usb");
    makeFile(mountPoint + QStringLiteral("/report.pdf"));
    host->simVolumes().mount({mountPoint, QStringLiteral("vfat"), QStringLiteral("/dev/sdb1"), {}, 0, 0});
    FileSearchResult row;
    row.path = mountPoint + QStringLiteral("/Report.PDF");
    row.name = QStringLiteral("Report.PDF");
    row.score = 3;
    std::vector<FileSearchResult> rows{row};
    const auto r = FileIndex::existingFile(mountPoint + QStringLiteral("/report.pdf"), rows);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, row.path);
    EXPECT_EQ(r->name, row.name);
    EXPECT_EQ(r->score, 1000);
    EXPECT_TRUE(rows.empty());
}

TEST_F(FileIndexService, FinderFoldersAreReadableUnderTheLongestRootOnly)
{
    makeFolder(at(QStringLiteral("Projects/x/y")));
    auto index = makeIndex({home, at(QStringLiteral("Projects"))});
    index->start();
    settle(*index);
    auto snapshot = index->searchSnapshot();
    EXPECT_TRUE(index->canReadFinderFolder(home, snapshot, {}));
    EXPECT_FALSE(index->canReadFinderFolder(tmp.path(), snapshot, {}));
    EXPECT_TRUE(index->canReadFinderFolder(at(QStringLiteral("Projects/x/y")), snapshot, {}));
    // A folder the index lacks is readable when the reader would read every folder up to the root.
    snapshot.folders.set(at(QStringLiteral("Projects/x")), std::nullopt);
    snapshot.folders.set(at(QStringLiteral("Projects/x/y")), std::nullopt);
    EXPECT_TRUE(index->canReadFinderFolder(at(QStringLiteral("Projects/x/y")), snapshot, {}));
    makeFolder(at(QStringLiteral("Projects/.git/refs")));
    EXPECT_FALSE(index->canReadFinderFolder(at(QStringLiteral("Projects/.git/refs")), snapshot, {}));
}

}  // namespace
