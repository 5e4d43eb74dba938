// File-system event streams: the inotify streams over real temporary folders, driven by flushes
// (never by waiting), the decoder on constructed buffers, and the simulated streams' history.

#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Sim/SimFileSystemEvents.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cerrno>
#include <cstring>

namespace {

using E = FileSystemEvents;

class FileSystemEventsInotify : public testing::Test {
protected:
    FakeScheduler clock;  // the latency never passes: only flushes deliver
    InotifyFileSystemEvents events{clock};
    SerialQueue queue{QStringLiteral("test.events")};
    TempFolder tmp;
    Locked<E::Batch> received;

    QString at(const QString& relative) const { return tmp.path() + QLatin1Char('/') + relative; }

    std::unique_ptr<E::Stream> open(bool fileEvents, QStringList exclusions = {}, QStringList paths = {})
    {
        E::StreamOptions o;
        o.paths = paths.isEmpty() ? QStringList{tmp.path()} : paths;
        o.fileEvents = fileEvents;
        o.exclusions = exclusions;
        auto stream = events.createStream(o, queue, [this](const E::Batch& batch) {
            received.withLock([&](E::Batch& all) { all.insert(all.end(), batch.begin(), batch.end()); });
        });
        EXPECT_TRUE(stream && stream->start());
        stream->flushSync();  // the watches are in place
        return stream;
    }
    // Every event delivered since the last call.
    E::Batch take(E::Stream& stream)
    {
        stream.flushSync();
        queue.sync([] {});
        return received.withLock([](E::Batch& all) { return std::exchange(all, {}); });
    }
    static bool has(const E::Batch& batch, const QString& path, std::uint32_t flags)
    {
        return std::any_of(batch.begin(), batch.end(), [&](const E::Event& e) { return e.path == path && e.flags == flags; });
    }
    static void write(const QString& path, const QByteArray& data = "x")
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(data);
    }
};

TEST_F(FileSystemEventsInotify, ItemLevelStreamsReportEachItemWithWhatHappened)
{
    QDir().mkpath(at(QStringLiteral("sub")));
    auto stream = open(true);
    write(at(QStringLiteral("f.txt")));
    auto batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("f.txt")), E::itemIsFile | E::itemCreated));
    EXPECT_TRUE(has(batch, at(QStringLiteral("f.txt")), E::itemIsFile | E::itemModified));
    ASSERT_TRUE(QFile::rename(at(QStringLiteral("f.txt")), at(QStringLiteral("sub/g.txt"))));
    batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("f.txt")), E::itemIsFile | E::itemRenamed));
    EXPECT_TRUE(has(batch, at(QStringLiteral("sub/g.txt")), E::itemIsFile | E::itemRenamed));
    ASSERT_TRUE(QFile::setPermissions(at(QStringLiteral("sub/g.txt")), QFile::ReadOwner));
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("sub/g.txt"))));
    batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("sub/g.txt")), E::itemIsFile | E::itemInodeMetaMod));
    EXPECT_TRUE(has(batch, at(QStringLiteral("sub/g.txt")), E::itemIsFile | E::itemRemoved));
    ASSERT_TRUE(QDir().rename(at(QStringLiteral("sub")), at(QStringLiteral("moved"))));
    ASSERT_TRUE(QDir(at(QStringLiteral("moved"))).removeRecursively());
    batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("sub")), E::itemIsDir | E::itemRenamed));
    EXPECT_TRUE(has(batch, at(QStringLiteral("moved")), E::itemIsDir | E::itemRenamed));
    EXPECT_TRUE(has(batch, at(QStringLiteral("moved")), E::itemIsDir | E::itemRemoved));
    EXPECT_NE(stream->latestEventID(), E::sinceNow);
    EXPECT_EQ(stream->latestEventID(), batch.back().id);
}

TEST_F(FileSystemEventsInotify, FolderLevelStreamsReportTheFolderThatChanged)
{
    QDir().mkpath(at(QStringLiteral("docs")));
    auto stream = open(false);
    write(at(QStringLiteral("docs/a.txt")));
    QDir().mkdir(at(QStringLiteral("docs/new")));
    auto batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("docs")), 0));
    EXPECT_TRUE(has(batch, at(QStringLiteral("docs/new")), E::itemIsDir | E::itemCreated));
    // A folder-level stream coalesces repeated changes of one folder within a batch.
    for (int i = 0; i < 20; ++i) write(at(QStringLiteral("docs/a.txt")));
    batch = take(*stream);
    EXPECT_EQ(std::count_if(batch.begin(), batch.end(), [](const E::Event& e) { return e.flags == 0; }), 1);
}

TEST_F(FileSystemEventsInotify, ATreeMadeAtOnceIsReportedAndThenWatched)
{
    auto stream = open(true);
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("a/b/c"))));
    write(at(QStringLiteral("a/b/c/deep.txt")));
    auto batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("a")), E::itemIsDir | E::itemCreated));
    EXPECT_TRUE(has(batch, at(QStringLiteral("a/b/c/deep.txt")), E::itemIsFile | E::itemCreated));
    write(at(QStringLiteral("a/b/c/later.txt")));
    batch = take(*stream);
    EXPECT_TRUE(has(batch, at(QStringLiteral("a/b/c/later.txt")), E::itemIsFile | E::itemCreated));
}

TEST_F(FileSystemEventsInotify, AnExcludedFolderReportsNothing)
{
    QDir().mkpath(at(QStringLiteral("skip/inner")));
    auto stream = open(false, {at(QStringLiteral("skip"))});
    write(at(QStringLiteral("skip/inner/x.txt")));
    write(at(QStringLiteral("skip/y.txt")));
    EXPECT_TRUE(take(*stream).empty());
    write(at(QStringLiteral("kept.txt")));
    EXPECT_TRUE(has(take(*stream), tmp.path(), 0));
}

TEST_F(FileSystemEventsInotify, ARootDeletedIsARootChange)
{
    QDir().mkpath(at(QStringLiteral("root")));
    auto stream = open(false, {}, {at(QStringLiteral("root"))});
    ASSERT_TRUE(QDir(at(QStringLiteral("root"))).removeRecursively());
    EXPECT_TRUE(has(take(*stream), at(QStringLiteral("root")), E::rootChanged));
}

TEST_F(FileSystemEventsInotify, RunningOutOfWatchesKeepsTheOthersAndLogsOnce)
{
    for (int i = 0; i < 4; ++i) QDir().mkpath(at(QStringLiteral("d%1").arg(i)));
    int placed = 0;
    events.setAddWatch([&placed](int fd, const char* path, std::uint32_t mask) {
        if (placed >= 2) {
            errno = ENOSPC;
            return -1;
        }
        ++placed;
        return ::inotify_add_watch(fd, path, mask);
    });
    LogCapture log;
    auto stream = open(false);
    EXPECT_EQ(log.count(QStringLiteral("3 个文件夹没有跟踪（已到 fs.inotify.max_user_watches 的上限）")), 1);
    write(at(QStringLiteral("top.txt")));  // the root is watched
    EXPECT_TRUE(has(take(*stream), tmp.path(), 0));
    QDir().mkpath(at(QStringLiteral("more")));
    take(*stream);
    EXPECT_EQ(log.records().size(), 1u);
}

TEST(FileSystemEventsDecoder, AQueueOverflowMeansScanningEveryRoot)
{
    // A record as the kernel writes it when its queue overflowed: no watch, no name.
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    QByteArray buffer(reinterpret_cast<const char*>(&overflow), sizeof overflow);
    inotify_event created{};
    created.wd = 1;
    created.mask = IN_CREATE | IN_ISDIR;
    created.len = 16;
    buffer.append(reinterpret_cast<const char*>(&created), sizeof created);
    buffer.append(QByteArray("new\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    buffer.append("trunc");  // a cut record ends the buffer
    const auto records = InotifyFileSystemEvents::parse(buffer.constData(), std::size_t(buffer.size()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, QByteArray("new"));
    const QHash<int, QByteArray> watched{{1, "/r1"}};
    const auto t = InotifyFileSystemEvents::translate(records, watched, {QStringLiteral("/r1"), QStringLiteral("/r2")}, false);
    const std::vector<std::pair<QString, std::uint32_t>> expected{{QStringLiteral("/r1"), E::mustScanSubDirs},
                                                                  {QStringLiteral("/r2"), E::mustScanSubDirs},
                                                                  {QStringLiteral("/r1/new"), E::itemIsDir | E::itemCreated}};
    EXPECT_EQ(t.events, expected);
    EXPECT_EQ(t.created, QStringList{QStringLiteral("/r1/new")});
}

TEST(FileSystemEventsHistory, InotifyHistoriesAreNeverResumableAcrossMounts)
{
    FakeScheduler clock;
    InotifyFileSystemEvents events(clock, QStringLiteral("/nonexistent/mountinfo"));
    // No two looks at a device share a history, not even on the same mount: inotify replays
    // nothing that came while no stream watched.
    const auto first = events.eventHistoryUUID(42);
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(events.eventHistoryUUID(42), first);
    EXPECT_NE(events.eventHistoryUUID(43), first);
    const std::uint64_t before = events.currentEventID();
    EXPECT_GT(InotifyFileSystemEvents::nextEventID(), before);
}

TEST(FileSystemEventsHistory, SimulatedStreamsResumeFromASavedID)
{
    FakeScheduler clock;
    SimFileSystemEvents events(clock);
    SerialQueue queue(QStringLiteral("test.sim"));
    events.setDevice(QStringLiteral("/Volumes/Disk"), 7);
    const std::uint64_t saved = events.post(QStringLiteral("/Volumes/Disk/a"), E::itemIsFile | E::itemCreated);
    events.post(QStringLiteral("/Volumes/Disk/b"), E::itemIsFile | E::itemCreated);
    events.post(QStringLiteral("/elsewhere/c"), E::itemIsFile | E::itemCreated);
    Locked<E::Batch> got;
    E::StreamOptions o;
    o.paths = {QStringLiteral("/Volumes/Disk")};
    o.fileEvents = true;
    o.sinceWhen = saved;
    auto stream = events.createStream(
        o, queue, [&](const E::Batch& b) { got.withLock([&](E::Batch& all) { all.insert(all.end(), b.begin(), b.end()); }); });
    ASSERT_TRUE(stream->start());
    queue.sync([] {});
    const E::Batch replay = got.read();
    ASSERT_EQ(replay.size(), 2u);
    EXPECT_EQ(replay[0].path, QStringLiteral("/Volumes/Disk/b"));
    EXPECT_EQ(replay[1].flags, std::uint32_t(E::historyDone));
    const auto uuid = events.eventHistoryUUID(7);
    events.resetHistory(7);
    EXPECT_NE(events.eventHistoryUUID(7), uuid);
    // Live events wait for the latency on the host's clock.
    events.post(QStringLiteral("/Volumes/Disk/d"), E::itemIsFile | E::itemCreated);
    queue.sync([] {});
    EXPECT_EQ(got.read().size(), 2u);
    clock.advance(1.0);
    queue.sync([] {});
    EXPECT_EQ(got.read().size(), 3u);
    stream->stop();
}

}  // namespace
