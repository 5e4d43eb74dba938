#include "ClipboardSync/SyncCacheManager.h"
#include "Shared/PrivateTemporary.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const WallTime cacheNow = WallTime(std::chrono::seconds(1'800'000'000));

QUuid transfer(int n) { return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

int cacheModeOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

void writeBytes(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'x'));
}

// Sets an item's own modification time (a link's, not its target's).
void setAge(const QString& path, std::chrono::seconds age)
{
    const auto when = std::chrono::duration_cast<std::chrono::seconds>((cacheNow - age).time_since_epoch()).count();
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

QStringList itemsIn(const QString& folder)
{
    QStringList items = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    items.sort();
    return items;
}

// A committed transfer of one file of `bytes`, last changed `age` ago.
QString committedTransfer(const SyncCacheManager& cache, int n, qint64 bytes, std::chrono::seconds age)
{
    const QString folder = cache.rootDirectory() + QLatin1Char('/') + SyncCacheManager::folderName(transfer(n));
    writeBytes(folder + QStringLiteral("/file.bin"), bytes);
    setAge(folder, age);
    return SyncCacheManager::folderName(transfer(n));
}

using std::chrono::hours;

}  // namespace

TEST(SyncCacheManager, CommitsAStagedTransferAndReplacesAnEarlierCommit)
{
    TempFolder temp;
    SyncCacheManager cache(temp.file(QStringLiteral("Caches/SharedFiles")));
    const auto staging = cache.stagingFolder(transfer(1));
    ASSERT_TRUE(staging) << staging.error().description.toStdString();
    const QString id = SyncCacheManager::folderName(transfer(1));
    EXPECT_EQ(id, QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(staging.value(), cache.rootDirectory() + QStringLiteral("/.staging/") + id);
    for (const QString& folder : {temp.file(QStringLiteral("Caches")), cache.rootDirectory(),
                                  cache.rootDirectory() + QStringLiteral("/.staging"), staging.value()})
        EXPECT_EQ(cacheModeOf(folder), 0700) << folder.toStdString();

    writeBytes(staging.value() + QStringLiteral("/a.txt"), 3);
    writeBytes(staging.value() + QStringLiteral("/Folder/x.txt"), 4);
    const std::vector<SharedFileEntry> entries{{0, QStringLiteral("a.txt"), false, 3, 0},
                                               {1, QStringLiteral("Folder"), true, 0, 0},
                                               {2, QStringLiteral("Folder/x.txt"), false, 4, 0},
                                               {3, QStringLiteral("missing.txt"), false, 1, 0},
                                               {4, QStringLiteral("../escape"), false, 1, 0}};
    const auto committed = cache.commitTransfer(transfer(1), entries);
    ASSERT_TRUE(committed);
    const QString final = cache.rootDirectory() + QLatin1Char('/') + id;
    EXPECT_EQ(committed.value(), (QList<QUrl>{QUrl::fromLocalFile(final + QStringLiteral("/a.txt")),
                                              QUrl::fromLocalFile(final + QStringLiteral("/Folder"))}));
    EXPECT_FALSE(QFileInfo::exists(staging.value()));

    // The same transfer again replaces the first commit as a whole.
    const auto again = cache.stagingFolder(transfer(1));
    ASSERT_TRUE(again);
    writeBytes(again.value() + QStringLiteral("/b.txt"), 1);
    const auto second = cache.commitTransfer(transfer(1), {{0, QStringLiteral("b.txt"), false, 1, 0}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), QList<QUrl>{QUrl::fromLocalFile(final + QStringLiteral("/b.txt"))});
    EXPECT_EQ(itemsIn(final), QStringList{QStringLiteral("b.txt")});
}

TEST(SyncCacheManager, FailuresCarryTheSystemsDescription)
{
    TempFolder temp;
    SyncCacheManager cache(temp.file(QStringLiteral("root")));
    const auto nothingStaged = cache.commitTransfer(transfer(2), {});
    ASSERT_FALSE(nothingStaged);
    EXPECT_TRUE(nothingStaged.error().description.contains(QStringLiteral("No such file")))
        << nothingStaged.error().description.toStdString();

    writeBytes(temp.file(QStringLiteral("blocked")), 1);
    SyncCacheManager blocked(temp.file(QStringLiteral("blocked/SharedFiles")));
    EXPECT_FALSE(blocked.ensureRootDirectory());
    EXPECT_FALSE(blocked.stagingFolder(transfer(1)));
    blocked.removeStaging(transfer(1));
    blocked.clearAll();
    blocked.prune(0, 0, cacheNow);
    EXPECT_EQ(blocked.currentCacheBytes(), 0);
}

TEST(SyncCacheManager, PrunesByAgeThenOldestFirstUntilTheBudgetHolds)
{
    struct Case {
        const char* what;
        std::int64_t maxBytes;
        int maxAgeDays;
        std::vector<std::pair<qint64, hours>> transfers;  // bytes, age
        QList<int> kept;  // transfer numbers left
    };
    const std::vector<Case> cases{
        {"0 days count as one", -1, 0, {{10, hours(25)}, {10, hours(23)}}, {1}},
        {"a negative budget removes only expired items",
         -1,
         7,
         {{1'000, hours(24 * 8)}, {5'000, hours(1)}, {5'000, hours(2)}},
         {1, 2}},
        {"the newest of three fits in 100 bytes", 100, 7, {{60, hours(3)}, {60, hours(1)}, {60, hours(2)}}, {1}},
        {"exactly the budget is within it", 120, 7, {{60, hours(3)}, {60, hours(1)}, {60, hours(2)}}, {1, 2}},
        {"a budget of 0 empties the cache", 0, 7, {{1, hours(1)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        SyncCacheManager cache(temp.path());
        QStringList expected;
        for (int i = 0; i < int(c.transfers.size()); ++i) {
            const QString name = committedTransfer(cache, i, c.transfers[std::size_t(i)].first,
                                                   c.transfers[std::size_t(i)].second);
            if (c.kept.contains(i)) expected.append(name);
        }
        expected.sort();
        cache.prune(c.maxBytes, c.maxAgeDays, cacheNow);
        EXPECT_EQ(itemsIn(temp.path()), expected);
    }
}

TEST(SyncCacheManager, PruneRemovesStagingLeftoversADayOld)
{
    TempFolder temp;
    SyncCacheManager cache(temp.path());
    const QString recent = cache.stagingFolder(transfer(1)).value();
    const QString stale = cache.stagingFolder(transfer(2)).value();
    writeBytes(recent + QStringLiteral("/a.vosksync-part"), 10);
    writeBytes(stale + QStringLiteral("/b.vosksync-part"), 10);
    setAge(recent, hours(23));
    setAge(stale, hours(25));
    setAge(cache.rootDirectory() + QStringLiteral("/.staging"), hours(24 * 30));  // never pruned as an item

    cache.prune(-1, 7, cacheNow);
    EXPECT_EQ(itemsIn(cache.rootDirectory() + QStringLiteral("/.staging")),
              QStringList{SyncCacheManager::folderName(transfer(1))});
}

TEST(SyncCacheManager, CountsRegularFilesOnlyAndNeverFollowsLinks)
{
    TempFolder temp;
    SyncCacheManager missing(temp.file(QStringLiteral("none")));
    EXPECT_EQ(missing.currentCacheBytes(), 0);

    SyncCacheManager cache(temp.file(QStringLiteral("root")));
    const QString staging = cache.stagingFolder(transfer(1)).value();
    writeBytes(staging + QStringLiteral("/part.vosksync-part"), 7);
    committedTransfer(cache, 2, 5, hours(1));
    writeBytes(cache.rootDirectory() + QStringLiteral("/.hidden"), 3);
    // A large file outside, linked from inside the cache and from inside a transfer.
    const QString outside = temp.file(QStringLiteral("outside/big.bin"));
    writeBytes(outside, 4096);
    const QString linkFolder = cache.rootDirectory() + QLatin1Char('/') + SyncCacheManager::folderName(transfer(3));
    QDir().mkpath(linkFolder);
    ASSERT_TRUE(QFile::link(outside, linkFolder + QStringLiteral("/big.bin")));
    ASSERT_TRUE(QFile::link(temp.file(QStringLiteral("outside")), cache.rootDirectory() + QStringLiteral("/outside")));
    EXPECT_EQ(cache.currentCacheBytes(), 15);

    cache.clearAll();
    EXPECT_TRUE(itemsIn(cache.rootDirectory()).isEmpty());
    EXPECT_EQ(QFileInfo(outside).size(), 4096);
    EXPECT_EQ(cache.currentCacheBytes(), 0);
}

TEST(SyncCacheManager, PruneNeverFollowsALinkWhenSizingOrDeleting)
{
    TempFolder temp;
    SyncCacheManager cache(temp.file(QStringLiteral("root")));
    committedTransfer(cache, 1, 60, hours(1));
    const QString outside = temp.file(QStringLiteral("outside"));
    writeBytes(outside + QStringLiteral("/big.bin"), 4096);
    const QString link = cache.rootDirectory() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));
    setAge(link, hours(2));

    // Were the link's target counted, the budget would delete the transfer.
    cache.prune(100, 7, cacheNow);
    EXPECT_EQ(itemsIn(cache.rootDirectory()).size(), 2);
    cache.prune(-1, 7, cacheNow + std::chrono::hours(24 * 8));
    EXPECT_TRUE(itemsIn(cache.rootDirectory()).isEmpty());
    EXPECT_EQ(QFileInfo(outside + QStringLiteral("/big.bin")).size(), 4096);
}

TEST(SyncCacheManager, TheDefaultRootIsInTheCachesOrElseAPrivateTemporaryFolder)
{
    TempFolder temp;
    const QByteArray home = qgetenv("HOME");
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path()));
    EXPECT_EQ(SyncCacheManager().rootDirectory(), temp.path() + QStringLiteral("/Tovrane/SharedFiles"));
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("HOME");
    const QString fallback = SyncCacheManager().rootDirectory();
    if (!home.isEmpty()) qputenv("HOME", home);
    if (!cacheHome.isEmpty()) qputenv("XDG_CACHE_HOME", cacheHome);
    const std::optional<QString> privateFolder = PrivateTemporary::folder();
    ASSERT_TRUE(privateFolder);
    EXPECT_EQ(fallback, *privateFolder + QStringLiteral("/Tovrane/SharedFiles"));
    EXPECT_TRUE(PrivateTemporary::isPrivateFolder(*privateFolder));
}
