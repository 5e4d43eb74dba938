// The folder search scope and its cache of live listings.

#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearchFixtures.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace FileSearchFixtures;

namespace {

class FileSearchFolderTest : public testing::Test {
protected:
    SimHost::Scope host;
    TempFolder tmp;
    IndexedFolders none;
    std::atomic<int> reads{0};
    QMutex readPathsMutex;
    QStringList readPaths;

    QString at(const QString& relative) const { return tmp.path() + QLatin1Char('/') + relative; }

    // A scope whose live reads are counted and recorded.
    std::unique_ptr<FileSearchFolder> scope(const QString& path)
    {
        return std::make_unique<FileSearchFolder>(path, [this](const QString& folder, const FileSearchDirectory::Cancelled& c) {
            ++reads;
            {
                QMutexLocker lock(&readPathsMutex);
                readPaths << folder;
            }
            return FileSearchDirectory::read(folder, false, c);
        });
    }
};

TEST_F(FileSearchFolderTest, AScopeOnTheRootBrowsesWithSingleSlashes)
{
    makeFolder(at(QStringLiteral("a/b")));
    const auto root = scope(QStringLiteral("/"));
    EXPECT_EQ(root->prefix(), QStringLiteral("/"));
    EXPECT_TRUE(root->rootIsAvailable());
    EXPECT_TRUE(root->canBrowse(QStringLiteral("/"), none, {}));
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(root->canBrowse(at(QStringLiteral("a/b")), none, {}));
    for (const QString& path : readPaths) EXPECT_FALSE(path.contains(QStringLiteral("//"))) << path.toStdString();
    EXPECT_EQ(readPaths.first(), QStringLiteral("/"));
    EXPECT_EQ(readPaths.last(), at(QStringLiteral("a")));

    const FileSearchFolder plain(tmp.path());
    EXPECT_EQ(plain.prefix(), tmp.path() + QLatin1Char('/'));
}

TEST_F(FileSearchFolderTest, OnlyAFolderThatStillResolvesTheSameWayIsAvailable)
{
    makeFolder(at(QStringLiteral("real")));
    makeLink(at(QStringLiteral("real")), at(QStringLiteral("link")));
    const auto linked = scope(at(QStringLiteral("link")));
    EXPECT_FALSE(linked->rootIsAvailable());
    EXPECT_FALSE(linked->entries(at(QStringLiteral("link")), none, {}));
    EXPECT_EQ(reads, 0);

    // Created before its folder and searched: the failed resolution is kept.
    const auto early = scope(at(QStringLiteral("later")));
    EXPECT_FALSE(early->rootIsAvailable());
    EXPECT_FALSE(early->entries(at(QStringLiteral("later")), none, {}));
    makeFolder(at(QStringLiteral("later")));
    EXPECT_FALSE(early->rootIsAvailable());
    EXPECT_FALSE(early->entries(at(QStringLiteral("later")), none, {}));

    // Moved away and replaced by another folder of the same name: still resolves the same.
    const auto moved = scope(at(QStringLiteral("real")));
    EXPECT_TRUE(moved->rootIsAvailable());
    ASSERT_TRUE(QFile::rename(at(QStringLiteral("real")), at(QStringLiteral("gone"))));
    EXPECT_FALSE(moved->rootIsAvailable());
}

TEST_F(FileSearchFolderTest, TypedPathsAreRespelledTheScopesWay)
{
    makeFile(at(QStringLiteral("work/Sub/Report.txt")));
    makeLink(at(QStringLiteral("work/Sub/Report.txt")), at(QStringLiteral("work/alias.txt")));
    makeFile(at(QStringLiteral("outside.txt")));
    // The scope names its folder "Work"; the disk spells it "work".
    makeLink(at(QStringLiteral("work")), at(QStringLiteral("Work")));
    const auto work = scope(at(QStringLiteral("Work")));

    const std::pair<QString, QString> cases[] = {
        {at(QStringLiteral("Work")), at(QStringLiteral("Work"))},
        {at(QStringLiteral("work")), at(QStringLiteral("Work"))},
        {at(QStringLiteral("work/Sub/Report.txt")), at(QStringLiteral("Work/Sub/Report.txt"))},
        // More than the case would change: unchanged.
        {at(QStringLiteral("work/alias.txt")), at(QStringLiteral("work/alias.txt"))},
        // Not on disk, outside the scope, or another folder: unchanged.
        {at(QStringLiteral("work/sub/report.txt")), at(QStringLiteral("work/sub/report.txt"))},
        {at(QStringLiteral("outside.txt")), at(QStringLiteral("outside.txt"))},
        {at(QStringLiteral("workshop")), at(QStringLiteral("workshop"))},
    };
    for (const auto& [candidate, expected] : cases)
        EXPECT_EQ(work->canonicalSpelling(candidate), expected) << candidate.toStdString();
}

TEST_F(FileSearchFolderTest, BrowsingGoesOnlyThroughFoldersWhoseContentsAreRead)
{
    makeFolder(at(QStringLiteral("s/src/lib")));
    makeFolder(at(QStringLiteral("s/node_modules/pkg")));
    makeFolder(at(QStringLiteral("s/.git/objects")));
    makeBundle(at(QStringLiteral("s/Tool.app")));
    makeFile(at(QStringLiteral("s/file")));
    const auto s = scope(at(QStringLiteral("s")));
    const std::pair<const char*, bool> cases[] = {
        {"s", true},
        {"s/src", true},
        {"s/src/lib", true},
        {"s/src/lib/", true},
        {"s/Tool.app/Contents", false},
        {"s/node_modules/pkg", false},
        {"s/.git/objects", false},
        {"s/file", false},
        {"s/missing", false},
        {"other", false},
        {"sx/src", false},
    };
    for (const auto& [path, browsable] : cases) EXPECT_EQ(s->canBrowse(at(QString::fromUtf8(path)), none, {}), browsable) << path;

    // The index's tables come first: a folder it holds is never read.
    const int before = reads;
    FolderEntries src;
    src.items.append(src.store(QStringLiteral("indexed"), 17));
    src.count = 1;
    const IndexedFolders index({{at(QStringLiteral("s/src")), src}});
    EXPECT_TRUE(s->canBrowse(at(QStringLiteral("s/src/indexed")), index, {}));
    EXPECT_FALSE(s->canBrowse(at(QStringLiteral("s/src/lib")), index, {}));
    EXPECT_EQ(reads, before);  // "s" was cached, "s/src" came from the index
    EXPECT_FALSE(s->canBrowse(at(QStringLiteral("s/src")), none, [] { return true; }));
}

TEST_F(FileSearchFolderTest, AFolderThatResolvesOutsideTheScopeGetsNoTable)
{
    makeFolder(at(QStringLiteral("scope/in")));
    makeFolder(at(QStringLiteral("outside")));
    makeLink(at(QStringLiteral("outside")), at(QStringLiteral("scope/out")));
    makeLink(at(QStringLiteral("scope/in")), at(QStringLiteral("scope/inner-link")));
    const auto s = scope(at(QStringLiteral("scope")));
    EXPECT_TRUE(s->entries(at(QStringLiteral("scope/in")), none, {}));
    EXPECT_FALSE(s->entries(at(QStringLiteral("scope/out")), none, {}));
    EXPECT_FALSE(s->entries(at(QStringLiteral("outside")), none, {}));
    // A link that stays inside is still a link, not a folder.
    EXPECT_FALSE(s->entries(at(QStringLiteral("scope/inner-link")), none, {}));
    EXPECT_EQ(reads, 1);
}

TEST_F(FileSearchFolderTest, TheCacheKeepsTheRecentlyUsedListings)
{
    const QString base = at(QStringLiteral("many"));
    for (int i = 0; i <= FileSearchFolder::maxListings; ++i) makeFolder(base + QStringLiteral("/d%1").arg(i));
    const auto s = scope(base);
    auto folder = [&](int i) { return base + QStringLiteral("/d%1").arg(i); };
    for (int i = 0; i < FileSearchFolder::maxListings; ++i) ASSERT_TRUE(s->entries(folder(i), none, {}));
    EXPECT_EQ(reads, FileSearchFolder::maxListings);
    EXPECT_EQ(s->cachedListings(), FileSearchFolder::maxListings);

    ASSERT_TRUE(s->entries(folder(0), none, {}));  // a hit: now the most recently used
    EXPECT_EQ(reads, FileSearchFolder::maxListings);
    ASSERT_TRUE(s->entries(folder(FileSearchFolder::maxListings), none, {}));  // the 513th
    EXPECT_EQ(s->cachedListings(), FileSearchFolder::maxListings - FileSearchFolder::evictedListings + 1);

    reads = 0;
    ASSERT_TRUE(s->entries(folder(0), none, {}));
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(s->entries(folder(129), none, {}));  // the oldest survivor
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(s->entries(folder(1), none, {}));  // among the 128 least recently used
    ASSERT_TRUE(s->entries(folder(128), none, {}));
    EXPECT_EQ(reads, 2);
}

TEST_F(FileSearchFolderTest, AChangedFolderIsReadAgainAndAnUnchangedOneIsNot)
{
    const QString folder = at(QStringLiteral("s/docs"));
    makeFile(folder + QStringLiteral("/a.txt"));
    const auto s = scope(at(QStringLiteral("s")));
    ASSERT_EQ(s->entries(folder, none, {})->count, 1);
    ASSERT_EQ(s->entries(folder, none, {})->count, 1);
    EXPECT_EQ(reads, 1);

    // The file system's change time moves in ticks of its coarse clock: let one tick pass after
    // the stored change time, so that the change below gets a later one.
    struct stat status { };
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0
                         && (now.tv_sec < status.st_ctim.tv_sec
                             || (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec <= status.st_ctim.tv_nsec));) { }
    makeFile(folder + QStringLiteral("/b.txt"));
    EXPECT_EQ(s->entries(folder, none, {})->count, 2);
    EXPECT_EQ(reads, 2);

    // A folder replaced by another of the same name is another inode.
    ASSERT_TRUE(QFile::rename(folder, at(QStringLiteral("s/old"))));
    makeFile(folder + QStringLiteral("/c.txt"));
    EXPECT_EQ(FileSearchFixtures::records(s->entries(folder, none, {}).value()),
              (std::vector<std::pair<QString, int>>{{QStringLiteral("c.txt"), 0}}));
    EXPECT_EQ(reads, 3);
}

TEST_F(FileSearchFolderTest, ACancelledReadCachesNothing)
{
    makeFolder(at(QStringLiteral("s/docs")));
    const auto s = scope(at(QStringLiteral("s")));
    bool cancelled = false;
    const FileSearchFolder slow(at(QStringLiteral("s")), [&](const QString& folder, const FileSearchDirectory::Cancelled& c) {
        ++reads;
        auto read = FileSearchDirectory::read(folder, false, c);
        cancelled = true;  // the search is cancelled while the folder is read
        return read;
    });
    EXPECT_FALSE(slow.entries(at(QStringLiteral("s/docs")), none, [&] { return cancelled; }));
    EXPECT_EQ(slow.cachedListings(), 0);
    cancelled = false;
    EXPECT_TRUE(slow.entries(at(QStringLiteral("s/docs")), none, [&] { return false; }));
    EXPECT_EQ(reads, 2);
}

TEST_F(FileSearchFolderTest, ManyThreadsShareOneScope)
{
    const QString base = at(QStringLiteral("shared"));
    constexpr int folders = 600;
    for (int i = 0; i < folders; ++i) makeFile(base + QStringLiteral("/d%1/f%1").arg(i));
    const auto s = scope(base);
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < folders; ++i) {
                const int n = (i + t * 75) % folders;
                const auto table = s->entries(base + QStringLiteral("/d%1").arg(n), none, {});
                if (table && table->indexOfName(QStringLiteral("f%1").arg(n))) ++found;
                if (i % 50 == 0) {
                    s->rootIsAvailable();
                    s->canBrowse(base + QStringLiteral("/d%1").arg(n), none, {});
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(found, 8 * folders);
    EXPECT_LE(s->cachedListings(), FileSearchFolder::maxListings);
}

}  // namespace
