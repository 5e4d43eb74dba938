// Local change watching: when changes are applied, and what applying them does to the index and
// the content index. Events come from the simulated streams; the folders are real.

#include "FileIndexFixture.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Sim/SimFileSystemEvents.h"
#include "support/Gate.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace FileSearchFixtures;
using FileIndexFixture::RecordingContentLink;
using E = FileSystemEvents;

namespace {

class FileIndexWatching : public FileIndexFixture::IndexTest {
protected:
    std::shared_ptr<FileIndex> index;
    std::shared_ptr<RecordingContentLink> content = std::make_shared<RecordingContentLink>();

    void startIndex(QStringList roots = {})
    {
        index = makeIndex(roots);
        index->setContentIndex(content);
        index->start();
        settle(*index);
        content->taken();
    }
    void created(const QString& relative, bool folder = false)
    {
        if (folder)
            makeFolder(at(relative));
        else
            makeFile(at(relative));
        host->simFileSystemEvents().post(at(relative), (folder ? E::itemIsDir : E::itemIsFile) | E::itemCreated);
    }
    // Moves the fake clock, letting the queues run at each step.
    void advance(double secondsBy)
    {
        host->clock().advance(secondsBy);
        settle(*index);
    }
};

TEST_F(FileIndexWatching, ChangesWhileThePanelIsHiddenWaitThreeSecondsFromTheFirst)
{
    startIndex();
    // Each batch reaches the index one second (the stream's latency) after its change: at 0 s,
    // 1 s and 2.5 s counted from the first arrival.
    created(QStringLiteral("a.txt"));
    advance(1.0);
    created(QStringLiteral("b.txt"));
    advance(1.0);
    advance(0.5);
    created(QStringLiteral("c.txt"));
    advance(1.0);
    EXPECT_TRUE(found(*index, QStringLiteral("txt")).isEmpty());
    advance(0.5);  // 3 s after the first arrival: all three at once
    EXPECT_EQ(found(*index, QStringLiteral("txt")).size(), 3);
    const auto calls = content->taken();
    ASSERT_EQ(calls.syncedFiles.size(), 1u);
    EXPECT_EQ(calls.syncedFiles[0].second, std::vector<ContentIndexScope>{ContentIndexScope::of(home, false)});
    EXPECT_EQ(calls.syncedFiles[0].first.size(), 3);
}

TEST_F(FileIndexWatching, ThePanelShownAppliesOnArrivalAndShowingItFlushesOnce)
{
    startIndex();
    created(QStringLiteral("early.txt"));
    advance(1.0);
    index->setPanelVisible(true);
    index->setPanelVisible(true);
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("early")).size(), 1);
    EXPECT_EQ(content->taken().syncedFiles.size(), 1u);
    created(QStringLiteral("late.txt"));
    advance(1.0);
    EXPECT_EQ(found(*index, QStringLiteral("late")).size(), 1);
}

TEST_F(FileIndexWatching, ChangesUnderARootStillBeingScannedAreDeferredAndApplied)
{
    makeFile(at(QStringLiteral("Docs/d.txt")));
    index = makeIndex();
    index->setContentIndex(content);
    index->start();
    // Right after the plan's reset, before the scan's completion: the root is still pending.
    index->queue().async([this] {
        index->apply({{at(QStringLiteral("Docs")), false}});
        index->apply({{at(QStringLiteral("Docs")), true}});
    });
    settle(*index);
    // Applied once the root was finished, as one recursive change.
    const auto calls = content->taken();
    ASSERT_EQ(calls.syncedFiles.size(), 1u);
    EXPECT_EQ(calls.syncedFiles[0].first, QStringList{at(QStringLiteral("Docs/d.txt"))});
    EXPECT_EQ(calls.syncedFiles[0].second.front(), ContentIndexScope::of(at(QStringLiteral("Docs")), true));
}

TEST_F(FileIndexWatching, AnUnchangedFolderOutsideContentAreasIsNotRead)
{
    makeFile(at(QStringLiteral(".config/app/settings.ini")));
    startIndex();
    std::vector<qint64> counts;
    auto sub = index->fileCount().subscribe([&](qint64 c) { counts.push_back(c); });
    const qint64 before = index->foldersReadForTesting();
    index->queue().sync([&] { index->apply({{at(QStringLiteral(".config/app")), false}}); });
    settle(*index);
    EXPECT_EQ(index->foldersReadForTesting(), before);
    EXPECT_EQ(counts.size(), 1u);  // only the subscription's own first call
    EXPECT_TRUE(content->taken().syncedFiles.empty());
}

TEST_F(FileIndexWatching, ADeletedFolderTakesItsSubtreeAndHandsARecursiveScope)
{
    makeFile(at(QStringLiteral("Proj/src/deep/a.txt")));
    startIndex();
    QDir(at(QStringLiteral("Proj"))).removeRecursively();
    host->simFileSystemEvents().post(at(QStringLiteral("Proj")), E::itemIsDir | E::itemRemoved);
    index->setPanelVisible(true);
    advance(1.0);
    EXPECT_EQ(indexedFolders(*index), QStringList{home});
    const auto calls = content->taken();
    ASSERT_EQ(calls.syncedFiles.size(), 1u);
    const auto& scopes = calls.syncedFiles[0].second;
    EXPECT_NE(std::find(scopes.begin(), scopes.end(), ContentIndexScope::of(at(QStringLiteral("Proj")), true)), scopes.end());
}

TEST_F(FileIndexWatching, ANewTreeIsIndexedInOneBatch)
{
    startIndex();
    makeFile(at(QStringLiteral("new/a/b/c/leaf.txt")));
    makeFile(at(QStringLiteral("new/a/side.txt")));
    host->simFileSystemEvents().post(at(QStringLiteral("new")), E::itemIsDir | E::itemCreated);
    index->setPanelVisible(true);
    advance(1.0);
    EXPECT_EQ(indexedFolders(*index).size(), 5);
    EXPECT_EQ(found(*index, QStringLiteral("leaf")).size(), 1);
    const auto calls = content->taken();
    ASSERT_EQ(calls.syncedFiles.size(), 1u);
    EXPECT_EQ(calls.syncedFiles[0].first,
              QStringList({at(QStringLiteral("new/a/b/c/leaf.txt")), at(QStringLiteral("new/a/side.txt"))}));
}

TEST_F(FileIndexWatching, ARebuildDuringABatchEndsItWithoutPublishing)
{
    startIndex();
    makeFile(at(QStringLiteral("x.txt")));
    std::vector<qint64> counts;
    auto sub = index->fileCount().subscribe([&](qint64 c) { counts.push_back(c); });
    Gate gate;
    index->queue().async([&] { gate.pass(); });
    gate.awaitArrival();
    bool applied = true;
    index->queue().async([&] {
        index->apply({{home, false}});
        applied = index->folders().find(home)->indexOfName(QStringLiteral("x.txt")).has_value();
    });
    index->rebuild(false);  // the batch waiting on the index queue now belongs to an older plan
    gate.open();
    settle(*index);
    EXPECT_FALSE(applied);
    EXPECT_TRUE(content->taken().syncedFiles.empty());
    EXPECT_EQ(found(*index, QStringLiteral("x")).size(), 1);  // the rebuild itself found it
}

TEST_F(FileIndexWatching, AnEqualListingIsNotStoredButItsDocumentsStillSync)
{
    makeFile(at(QStringLiteral("Notes/n.txt")));
    startIndex();
    std::vector<qint64> counts;
    auto sub = index->fileCount().subscribe([&](qint64 c) { counts.push_back(c); });
    index->refresh(at(QStringLiteral("Notes")));
    settle(*index);
    EXPECT_EQ(counts.size(), 1u);
    const auto calls = content->taken();
    ASSERT_EQ(calls.syncedFiles.size(), 1u);
    EXPECT_EQ(calls.syncedFiles[0].first, QStringList{at(QStringLiteral("Notes/n.txt"))});
}

TEST_F(FileIndexWatching, TheFileManagersPrivateFoldersAndTrashAreExcludedUnlessARootLiesInside)
{
    const QString library = home + QStringLiteral("/Library");
    const QString trash = home + QStringLiteral("/.Trash");
    EXPECT_EQ(FileIndex::watchExclusions({home}), QStringList({library, trash}));
    EXPECT_EQ(FileIndex::watchExclusions({tmp.path()}), QStringList({library, trash}));
    EXPECT_EQ(FileIndex::watchExclusions({home, library + QStringLiteral("/Mail")}), QStringList({trash}));
    EXPECT_EQ(FileIndex::watchExclusions({library}), QStringList());
    EXPECT_TRUE(FileIndex::watchExclusions({at(QStringLiteral("Notes"))}).isEmpty());
}

TEST_F(FileIndexWatching, AStreamThatCannotBeMadeIsLogged)
{
    host->simFileSystemEvents().setFailsToCreate(true);
    LogCapture log;
    startIndex();
    EXPECT_EQ(log.count(QStringLiteral("文件索引：无法跟踪文件变化")), 1);
    EXPECT_EQ(index->fileCount().value(), 0);  // an empty home, indexed all the same
    EXPECT_FALSE(index->isIndexing().value());
}

TEST_F(FileIndexWatching, IsIndexedFollowsTheScannedBitsOfTheParents)
{
    makeFolder(at(QStringLiteral("a/b")));
    makeFolder(at(QStringLiteral("a/.git")));
    startIndex();
    index->queue().sync([&] {
        EXPECT_TRUE(index->isIndexed(home));
        EXPECT_TRUE(index->isIndexed(at(QStringLiteral("a/b"))));
        EXPECT_FALSE(index->isIndexed(at(QStringLiteral("a/.git"))));
        EXPECT_FALSE(index->isIndexed(tmp.path() + QStringLiteral("/elsewhere")));
        EXPECT_FALSE(index->isIndexed(home + QStringLiteral("x")));
    });
}

}  // namespace

namespace {

// The index over a temporary home with the real inotify streams: what a user does in the home
// folder is found once the panel opens (which flushes the streams).
class FileIndexOnInotify : public testing::Test {
protected:
    static SimHost::Options realEvents()
    {
        SimHost::Options o;
        o.fileSystemEvents = std::make_unique<InotifyFileSystemEvents>(Scheduler::system());
        return o;
    }
    SimHost::Scope host{realEvents()};
    TempFolder tmp;

    QStringList found(FileIndex& index, const QString& text)
    {
        QStringList paths;
        index.search(text, 50, {}, [&](const std::vector<FileSearchResult>& rows) {
            for (const auto& r : rows) paths << r.path;
        });
        FileIndexFixture::IndexTest::settle(index);
        return paths;
    }
    static void showPanel(FileIndex& index)
    {
        index.setPanelVisible(false);
        index.setPanelVisible(true);
        FileIndexFixture::IndexTest::settle(index);
    }
};

TEST_F(FileIndexOnInotify, AFileCreatedRenamedAndDeletedIsFollowed)
{
    const QString home = tmp.path() + QStringLiteral("/home");
    makeFolder(home + QStringLiteral("/Documents"));
    host->simFileManager().setHomeDirectory(home);
    FileIndex::Options o;
    o.mainRoots = {home};
    o.mountedVolumes = [] { return std::vector<SearchVolume>{}; };
    o.hasContentKind = [](const QString&) { return false; };
    auto index = FileIndex::create(std::move(o));
    index->start();
    FileIndexFixture::IndexTest::settle(*index);
    const QString file = home + QStringLiteral("/Documents/budget.txt");
    makeFile(file);
    showPanel(*index);
    EXPECT_EQ(found(*index, QStringLiteral("budget")), QStringList{file});
    const QString renamed = home + QStringLiteral("/Documents/forecast.txt");
    ASSERT_TRUE(QFile::rename(file, renamed));
    showPanel(*index);
    EXPECT_TRUE(found(*index, QStringLiteral("budget")).isEmpty());
    EXPECT_EQ(found(*index, QStringLiteral("forecast")), QStringList{renamed});
    ASSERT_TRUE(QFile::remove(renamed));
    showPanel(*index);
    EXPECT_TRUE(found(*index, QStringLiteral("forecast")).isEmpty());
}

}  // namespace

namespace {

// A content index whose sync of changed files waits, once armed, until `release` lets it go.
class HeldContentLink final : public ContentIndexLink {
public:
    void setSearchRoots(const QStringList&) override { }
    void sync(const QHash<QString, FolderEntries>&) override { }
    void sync(const IndexedFolders&) override { }
    void sync(const QStringList&, const std::vector<Scope>&) override
    {
        if (!armed.exchange(false)) return;
        entered = true;
        while (!release()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void removeMissing(const IndexedFolders&, const std::vector<Scope>&) override { }
    void prune(const QStringList&) override { }

    std::atomic<bool> armed{false};
    std::atomic<bool> entered{false};
    std::function<bool()> release;
};

TEST_F(FileIndexWatching, ReleasedWhileAChangeIsAppliedItWaitsForItAndCallsNothingAfterwards)
{
    // The owner lets the index go while the index queue hands a change to the content index, and
    // takes that content index away once the release has come back. The hand-off goes on once the
    // index has no owner left, or once the release has come back without waiting.
    makeFile(at(QStringLiteral("Proj/a.txt")));
    auto held = std::make_shared<HeldContentLink>();
    index = makeIndex();
    index->setContentIndex(held);
    index->start();
    index->setPanelVisible(true);
    settle(*index);
    const std::weak_ptr<FileIndex> weak = index;
    std::atomic<bool> releaseReturned{false};
    held->release = [&] { return weak.expired() || releaseReturned.load(); };
    held->armed = true;
    QDir(at(QStringLiteral("Proj"))).removeRecursively();
    host->simFileSystemEvents().post(at(QStringLiteral("Proj")), E::itemIsDir | E::itemRemoved);
    host->clock().advance(1.0);
    QElapsedTimer timer;
    timer.start();
    while (!held->entered && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(held->entered);
    index.reset();
    const bool goneOnRelease = weak.expired();
    releaseReturned = true;
    timer.restart();
    while (!weak.expired() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(goneOnRelease) << "the index outlived its owner's release, in a hand-off to the content index";
}

}  // namespace
