// The breadth-first walk of the local roots and the parallel tree reader, over real folders.

#include "FileIndexFixture.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "Platform/Linux/LinuxFileManager.h"
#include "Platform/Sim/SimVolumes.h"
#include "support/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <tuple>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using namespace FileSearchFixtures;

namespace {

class LocalScan : public FileIndexFixture::IndexTest {
protected:
    // The folders of each batch, in the order they were read.
    std::vector<QStringList> walk(const QStringList& roots, QStringList* denied = nullptr,
                                  const FileIndex::Cancelled& cancelled = {})
    {
        std::vector<QStringList> batches;
        QStringList deniedHere;
        FileIndex::scanLocalRoots(roots, deniedHere, cancelled,
                                  [&](FileIndex::Batch& batch) { batches.push_back(batch.keys()); });
        if (denied) *denied = deniedHere;
        return batches;
    }
    static QStringList all(const std::vector<QStringList>& batches)
    {
        QStringList out;
        for (const auto& b : batches) out << b;
        return out;
    }
};

TEST_F(LocalScan, ANestedRootIsReadOnceFromItsOwnPlace)
{
    makeFile(at(QStringLiteral("Projects/app/main.txt")));
    makeFile(at(QStringLiteral("Notes/n.txt")));
    const auto batches = walk({home, at(QStringLiteral("Projects"))});
    const QStringList folders = all(batches);
    EXPECT_EQ(folders.count(at(QStringLiteral("Projects"))), 1);
    EXPECT_EQ(folders.count(at(QStringLiteral("Projects/app"))), 1);
    // The first wave (both roots) is handed over before anything below them.
    ASSERT_FALSE(batches.empty());
    QStringList first = batches.front();
    first.sort();
    EXPECT_EQ(first, QStringList({home, at(QStringLiteral("Projects"))}));
}

// The walk hands over tables summarized on its reading threads, each with the summary its records
// give, and a folder table keeps those as they came; a table handed over unsummarized is
// summarized all the same.
TEST_F(LocalScan, TablesComeSummarizedAsTheirRecordsSay)
{
    makeFile(at(QStringLiteral("Projects/中文报告 2024.pdf")));
    makeFile(at(QStringLiteral("Projects/annual_report.md")));
    makeFile(at(QStringLiteral("Notes/会议 Notes.txt")));
    makeFile(at(QStringLiteral("Notes/sub/x")));
    auto summary = [](const FolderEntries& t) { return std::make_tuple(t.leads, t.lengths, int(t.shortestFile), t.grams); };
    IndexedFolders stored;
    QStringList denied;
    FileIndex::scanLocalRoots({home}, denied, {}, [&](FileIndex::Batch& batch) {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            EXPECT_TRUE(it.value().summarized()) << it.key().toStdString();
            FolderEntries fresh = it.value();
            fresh.summarize();
            EXPECT_TRUE(summary(fresh) == summary(it.value())) << it.key().toStdString();
        }
        stored.merge(batch, IndexedFolders::Summary::kept);
    });
    const FolderEntries* projects = stored.find(at(QStringLiteral("Projects")));
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->count, 2);
    EXPECT_TRUE(projects->summarized());

    FolderEntries unsummarized;
    unsummarized.items.append(unsummarized.store(QStringLiteral("旅游.txt"), 0));
    ++unsummarized.count;
    ASSERT_FALSE(unsummarized.summarized());
    stored.set(at(QStringLiteral("Projects")), unsummarized, IndexedFolders::Summary::kept);
    FolderEntries fresh = unsummarized;
    fresh.summarize();
    EXPECT_TRUE(summary(*stored.find(at(QStringLiteral("Projects")))) == summary(fresh));
}

// The file manager of the simulated host, noting every folder the reader lists (it asks each
// folder once whether its files may carry a hidden flag).
class ReadOrderFileManager final : public LinuxFileManager {
public:
    using LinuxFileManager::LinuxFileManager;
    bool mayHideFiles(const QString& folder) const override
    {
        order.withLock([&](QStringList& o) { o << folder; });
        return false;
    }
    bool mayHideFilesInOpenFolder(const QString& folder, int) const override { return mayHideFiles(folder); }
    mutable Locked<QStringList> order;
};

// A simulated host whose file manager notes the order in which the reader lists the folders.
class LocalScanOrder : public ::testing::Test {
protected:
    TempFolder tmp;
    const QString home = tmp.file(QStringLiteral("home"));
    ReadOrderFileManager* recorderFiles = nullptr;
    SimHost::Scope host{hostOptions()};
    ReadOrderFileManager& recorder = *recorderFiles;

private:
    SimHost::Options hostOptions()
    {
        SimHost::Options options;
        auto files = std::make_unique<ReadOrderFileManager>(
            LinuxFileManager::Layout{home, {}, {}, QLocale::c(), {home + QStringLiteral("/Library")}, {}});
        recorderFiles = files.get();
        options.fileManager = std::move(files);
        return options;
    }
};

TEST_F(LocalScanOrder, VisibleFoldersComeBeforeHiddenAndBuildFolders)
{
    makeFile(home + QStringLiteral("/Photos/2024/trip/p.jpg"));
    makeFile(home + QStringLiteral("/.hidden/inner/x"));
    makeFile(home + QStringLiteral("/code/node_modules/pkg/index.js"));
    makeFile(home + QStringLiteral("/code/dist/deep/out.js"));
    QStringList denied;
    FileIndex::Batch tables;
    FileIndex::scanLocalRoots({home}, denied, {}, [&](FileIndex::Batch& b) { tables.insert(b); });
    const QStringList order = recorder.order.read();
    const auto position = [&](const QString& relative) { return order.indexOf(home + QLatin1Char('/') + relative); };
    // Every visible folder, level by level, then the hidden and build folders and what lies below.
    EXPECT_LT(position(QStringLiteral("Photos/2024/trip")), position(QStringLiteral("code/dist")));
    EXPECT_LT(position(QStringLiteral("Photos/2024/trip")), position(QStringLiteral(".hidden")));
    EXPECT_LT(position(QStringLiteral(".hidden")), position(QStringLiteral(".hidden/inner")));
    EXPECT_LT(position(QStringLiteral("code/dist")), position(QStringLiteral("code/dist/deep")));
    // node_modules is kept by name and never read; everything else is in the index.
    EXPECT_EQ(position(QStringLiteral("code/node_modules")), -1);
    EXPECT_TRUE(tables[home + QStringLiteral("/code")].indexOfName(QStringLiteral("node_modules")).has_value());
    EXPECT_TRUE(tables.contains(home + QStringLiteral("/.hidden/inner")));
    EXPECT_TRUE(denied.isEmpty());
}

// Wide levels are read by several threads at once: still every folder exactly once, and no folder
// of a level before the whole level above it.
TEST_F(LocalScanOrder, WideLevelsAreReadOnceEachAndLevelByLevel)
{
    QStringList expected{home};
    // 625 folders: more than the walk's record of the folders it read holds at first.
    for (int a = 0; a < 48; ++a) {
        const QString first = home + QStringLiteral("/a%1").arg(a);
        expected << first;
        for (int b = 0; b < 6; ++b) {
            const QString second = first + QStringLiteral("/b%1").arg(b);
            expected << second << second + QStringLiteral("/c");
            makeFile(second + QStringLiteral("/c/f.txt"));
        }
    }
    QStringList denied;
    FileIndex::Batch tables;
    FileIndex::scanLocalRoots({home}, denied, {}, [&](FileIndex::Batch& b) { tables.insert(b); });
    const QStringList order = recorder.order.read();
    QStringList sortedOrder = order;
    sortedOrder.sort();
    expected.sort();
    EXPECT_EQ(sortedOrder, expected);
    EXPECT_EQ(tables.size(), expected.size());
    const auto level = [&](const QString& path) { return path.mid(home.size()).count(QLatin1Char('/')); };
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LE(level(order[i - 1]), level(order[i])) << order[i - 1].toStdString() << " before " << order[i].toStdString();
    EXPECT_EQ(tables[home + QStringLiteral("/a3/b2/c")].count, 1);
}

// The walk opens each folder by its name from its parent's handle: folders of one name under
// other parents are each read from their own, and once the walk is over a read goes by the whole
// path again (a folder put in the place of one that moved away is the one read).
TEST_F(LocalScan, FoldersAreOpenedFromTheirOwnParentAndOnlyDuringTheWalk)
{
    makeFile(at(QStringLiteral("p/data/one.txt")));
    makeFile(at(QStringLiteral("q/data/two.txt")));
    makeFile(at(QStringLiteral("q/data/deeper/three.txt")));
    FileIndex::Batch tables;
    QStringList denied;
    FileIndex::scanLocalRoots({home}, denied, {}, [&](FileIndex::Batch& b) { tables.insert(b); });
    auto names = [](const FolderEntries& t) {
        QStringList out;
        for (const FolderEntries::Item& item : t.items) out << QString::fromUtf8(t.name(item));
        out.sort();
        return out;
    };
    EXPECT_EQ(names(tables[at(QStringLiteral("p/data"))]), QStringList{QStringLiteral("one.txt")});
    EXPECT_EQ(names(tables[at(QStringLiteral("q/data"))]), QStringList({QStringLiteral("deeper"), QStringLiteral("two.txt")}));
    EXPECT_EQ(names(tables[at(QStringLiteral("q/data/deeper"))]), QStringList{QStringLiteral("three.txt")});

    {
        const FileSearchDirectory::ParentHandles handles;
        const auto first = FileSearchDirectory::read(at(QStringLiteral("p/data")), false, {});
        ASSERT_TRUE(first);
        EXPECT_EQ(names(first->entries), QStringList{QStringLiteral("one.txt")});
    }
    ASSERT_TRUE(QDir().rename(at(QStringLiteral("p")), at(QStringLiteral("moved"))));
    makeFile(at(QStringLiteral("p/data/new.txt")));
    const auto again = FileSearchDirectory::read(at(QStringLiteral("p/data")), false, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(names(again->entries), QStringList{QStringLiteral("new.txt")});
}

// Reads one after another, as a walk's thread makes them, each from the handles the reads before
// it kept: a cousin, a folder whose name extends its cousin's ("a/bcc" after "a/b", beside
// "a/b/c"), one deeper than the handles kept, one that is gone, and back.
TEST_F(LocalScan, ReadsInAnyOrderOpenTheFolderTheirPathNames)
{
    QString deep = QStringLiteral("deep");
    for (int i = 0; i < 40; ++i) deep += QStringLiteral("/d%1").arg(i);
    const QStringList reads{QStringLiteral("a/b/x"),
                            QStringLiteral("a/bcc/y"),
                            QStringLiteral("a/b/c/y"),
                            QStringLiteral("a/b/z"),
                            deep + QStringLiteral("/leaf"),
                            QStringLiteral("deep/d0/d1/leaf"),
                            QStringLiteral("a/gone/w"),
                            QStringLiteral("a/bcc/y"),
                            deep.section(QLatin1Char('/'), 0, 30) + QStringLiteral("/leaf"),
                            QStringLiteral("a/b/x")};
    const auto fileIn = [&](const QString& folder) { return QStringLiteral("in %1").arg(reads.indexOf(folder)); };
    for (const QString& folder : reads)
        if (!folder.contains(QLatin1String("gone"))) makeFile(at(folder + QLatin1Char('/') + fileIn(folder)));
    const FileSearchDirectory::ParentHandles handles;
    for (const QString& folder : reads) {
        const auto read = FileSearchDirectory::read(at(folder), false, {});
        if (folder.contains(QLatin1String("gone"))) {
            EXPECT_FALSE(read) << folder.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << folder.toStdString();
        const auto& t = read->entries;
        ASSERT_EQ(t.count, 1) << folder.toStdString();
        EXPECT_EQ(QString::fromUtf8(t.name(t.items[0])), fileIn(folder)) << folder.toStdString();
    }
}

TEST_F(LocalScan, AnUnreadableFolderInsideHomeIsNamedDeeperOnesAreNot)
{
    makeFolder(at(QStringLiteral("Documents")));
    makeFolder(at(QStringLiteral("Work/Secret")));
    host->simFileManager().setDisplayName(at(QStringLiteral("Documents")), QStringLiteral("文稿"));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QStringList paths{tmp.path(), home, at(QStringLiteral("Documents")), at(QStringLiteral("Work")),
                            at(QStringLiteral("Work/Secret"))};
    const bool ok = asOrdinaryUser(
        [&] {
            for (const QString& locked : {at(QStringLiteral("Documents")), at(QStringLiteral("Work/Secret"))})
                if (::chmod(QFile::encodeName(locked).constData(), 0) != 0) return false;
            QStringList denied;
            const QStringList folders = all(walk({home}, &denied));
            return denied == QStringList{QStringLiteral("文稿")} && folders.contains(at(QStringLiteral("Work")))
                   && !folders.contains(at(QStringLiteral("Documents")));
        },
        paths);
    ::chmod(QFile::encodeName(at(QStringLiteral("Documents"))).constData(), 0755);
    ::chmod(QFile::encodeName(at(QStringLiteral("Work/Secret"))).constData(), 0755);
    EXPECT_TRUE(ok);
}

TEST_F(LocalScan, AMissingRootInsideHomeIsNamedAndCancellingHandsNothingOver)
{
    QStringList denied;
    walk({at(QStringLiteral("Gone"))}, &denied);
    EXPECT_EQ(denied, QStringList{QStringLiteral("Gone")});
    makeFolder(at(QStringLiteral("a/b")));
    EXPECT_TRUE(walk({home}, &denied, [] { return true; }).empty());
    EXPECT_TRUE(denied.isEmpty());
}

TEST_F(LocalScan, ANetworkMountBelowARootIsStoredByNameOnly)
{
    makeFile(at(QStringLiteral("share/inside/file.txt")));
    host->simVolumes().mount({at(QStringLiteral("share")), QStringLiteral("cifs"), QStringLiteral("//nas/share"), {}, 0, 0});
    FileIndex::Batch tables;
    QStringList denied;
    FileIndex::scanLocalRoots({home}, denied, {}, [&](FileIndex::Batch& b) { tables.insert(b); });
    EXPECT_FALSE(tables.contains(at(QStringLiteral("share"))));
    const FolderEntries& homeTable = tables[home];
    const auto index = homeTable.indexOfName(QStringLiteral("share"));
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(homeTable.items[*index].flags, FolderEntries::folder);
}

TEST_F(LocalScan, ParallelReaderWithMoreWorkersThanFoldersReturns)
{
    makeFile(at(QStringLiteral("only/f.txt")));
    std::mutex mutex;
    QStringList folders;
    FileIndex::scanTreesInParallel({at(QStringLiteral("only"))}, 4, {}, {}, [&](FileIndex::Batch& b) {
        std::lock_guard guard(mutex);
        folders << b.keys();
    });
    EXPECT_EQ(folders, QStringList{at(QStringLiteral("only"))});
}

TEST_F(LocalScan, ParallelReaderReadsEveryFolderOnceAndReusesUnchangedTables)
{
    for (int i = 0; i < 20; ++i) makeFile(at(QStringLiteral("tree/d%1/e/f.txt").arg(i)));
    std::mutex mutex;
    FileIndex::Batch first;
    FileIndex::scanTreesInParallel({at(QStringLiteral("tree"))}, 4, {}, {}, [&](FileIndex::Batch& b) {
        std::lock_guard guard(mutex);
        for (auto it = b.cbegin(); it != b.cend(); ++it) EXPECT_FALSE(first.contains(it.key())) << it.key().toStdString();
        first.insert(b);
    });
    EXPECT_EQ(first.size(), 41);
    FileIndex::Batch second;
    FileIndex::scanTreesInParallel(
        {at(QStringLiteral("tree"))}, 4, [&](const QString& p) -> std::optional<FolderEntries> { return first.value(p); }, {},
        [&](FileIndex::Batch& b) {
            std::lock_guard guard(mutex);
            second.insert(b);
        });
    ASSERT_EQ(second.size(), 41);
    for (auto it = second.cbegin(); it != second.cend(); ++it)
        EXPECT_TRUE(it.value().sharesStorageWith(first[it.key()])) << it.key().toStdString();
}

TEST_F(LocalScan, CancellingAParallelReadHandsNothingOverAfterwards)
{
    for (int i = 0; i < 50; ++i) makeFolder(at(QStringLiteral("wide/d%1/x").arg(i)));
    std::atomic<bool> cancelled{false};
    std::atomic<int> after{0};
    FileIndex::scanTreesInParallel(
        {at(QStringLiteral("wide"))}, 4, {}, [&] { return cancelled.load(); },
        [&](FileIndex::Batch&) {
            if (cancelled) ++after;
        });
    cancelled = false;
    int batches = 0;
    FileIndex::scanTreesInParallel(
        {at(QStringLiteral("wide"))}, 4, {}, [&] { return cancelled.load(); },
        [&](FileIndex::Batch&) {
            ++batches;
            cancelled = true;
        });
    EXPECT_EQ(after.load(), 0);
    EXPECT_LE(batches, 4);  // each worker hands over at most the batch it held when it saw the flag
}

// A folder bound inside itself: the walk ends and reads each folder once.
TEST(LocalScanInMountNamespace, ABindMountLoopEndsWithEachFolderReadOnce)
{
    if (!qEnvironmentVariableIsSet("TOVRANE_TEST_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "runs in a mount namespace of its own (label mounts)";
    SimHost::Scope host;
    TempFolder tmp;
    const QString home = tmp.file(QStringLiteral("home"));
    host->simFileManager().setHomeDirectory(home);
    makeFile(home + QStringLiteral("/docs/a.txt"));
    makeFolder(home + QStringLiteral("/mnt/everything"));
    const QByteArray loop = QFile::encodeName(home + QStringLiteral("/mnt/everything"));
    if (::mount(QFile::encodeName(home).constData(), loop.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are refused here: " << std::strerror(errno);
    QStringList folders;
    QStringList denied;
    FileIndex::scanLocalRoots({home}, denied, {}, [&](FileIndex::Batch& b) { folders << b.keys(); });
    QStringList parallel;
    std::mutex mutex;
    FileIndex::scanTreesInParallel({home}, 4, {}, {}, [&](FileIndex::Batch& b) {
        std::lock_guard guard(mutex);
        parallel << b.keys();
    });
    ::umount2(loop.constData(), MNT_DETACH);
    folders.sort();
    parallel.sort();
    const QStringList expected{home, home + QStringLiteral("/docs"), home + QStringLiteral("/mnt")};
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(parallel, expected);
}

}  // namespace
