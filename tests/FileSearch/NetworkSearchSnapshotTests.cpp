// The walk of a network location on real folders, with the host's fake clock.

#include "FileSearch/Index/NetworkSearchSnapshot.h"
#include "FileSearchFixtures.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace FileSearchFixtures;

namespace {

void setModified(const QString& path, std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class NetworkSearchSnapshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        makeFile(at(QStringLiteral("share/a.txt")), "a");
        makeFile(at(QStringLiteral("share/docs/b.txt")), "bb");
        makeFile(at(QStringLiteral("share/docs/deep/c.txt")), "ccc");
        makeFile(at(QStringLiteral("share/.git/HEAD")), "ref");
        makeFolder(at(QStringLiteral("share/empty")));
    }

    QString at(const QString& relative) const { return tmp.path() + QLatin1Char('/') + relative; }
    QString root() const { return at(QStringLiteral("share")); }

    NetworkSearchSnapshot walk(const std::optional<NetworkSearchSnapshot>& previous = std::nullopt)
    {
        auto s = NetworkSearchSnapshot::read(root(), previous, [] { return false; });
        EXPECT_TRUE(s.has_value());
        return s.value_or(NetworkSearchSnapshot{});
    }
    double now() { return std::chrono::duration<double>(host->clock().wallNow().time_since_epoch()).count(); }

    SimHost::Scope host;
    TempFolder tmp;
};

TEST_F(NetworkSearchSnapshotTest, AWalkListsEveryFolderWithItsStampAndMetadata)
{
    const NetworkSearchSnapshot s = walk();
    EXPECT_EQ(s.root, root());
    QStringList folders;
    for (const auto& f : s.folders) folders << f.path;
    folders.sort();
    EXPECT_EQ(folders, QStringList({root(), root() + QStringLiteral("/docs"), root() + QStringLiteral("/docs/deep"),
                                    root() + QStringLiteral("/empty")}));
    EXPECT_EQ(s.stamps.size(), 4);
    EXPECT_EQ(s.stamps.value(root()), *DirectoryStamp::at(root()));
    EXPECT_EQ(s.metadata.value(root() + QStringLiteral("/docs/deep/c.txt")).size, 3);
    // A folder kept by name has metadata but is not walked.
    EXPECT_TRUE(s.metadata.contains(root() + QStringLiteral("/.git")));
    EXPECT_FALSE(s.metadata.contains(root() + QStringLiteral("/.git/HEAD")));
    EXPECT_EQ(s.metadataRefreshedAt, now());
    EXPECT_EQ(NetworkSearchSnapshot::entryPath(QStringLiteral("/"), QStringLiteral("mnt")), QStringLiteral("/mnt"));
    EXPECT_EQ(NetworkSearchSnapshot::entryPath(QStringLiteral("/mnt"), QStringLiteral("x")), QStringLiteral("/mnt/x"));
}

TEST_F(NetworkSearchSnapshotTest, UnchangedFoldersAreReusedAndTheirMetadataWhileFresh)
{
    const NetworkSearchSnapshot first = walk();
    // A file's contents change without changing its folder's stamp.
    setModified(root() + QStringLiteral("/a.txt"), 1'000, 0);

    host->clock().advance(1799.0);
    const NetworkSearchSnapshot fresh = walk(first);
    EXPECT_TRUE(fresh.folders.find(root())->sharesStorageWith(*first.folders.find(root())));
    EXPECT_NE(fresh.folders.directorySetID(), first.folders.directorySetID());
    EXPECT_EQ(fresh.metadata.value(root() + QStringLiteral("/a.txt")), first.metadata.value(root() + QStringLiteral("/a.txt")));
    EXPECT_EQ(fresh.metadataRefreshedAt, first.metadataRefreshedAt);

    host->clock().advance(1.0);
    const NetworkSearchSnapshot stale = walk(fresh);
    EXPECT_TRUE(stale.folders.find(root())->sharesStorageWith(*first.folders.find(root())));
    EXPECT_EQ(stale.metadata.value(root() + QStringLiteral("/a.txt")).modified, 1000.0);
    EXPECT_EQ(stale.metadataRefreshedAt, now());

    // Another root's snapshot is not used at all.
    NetworkSearchSnapshot other = first;
    other.root = at(QStringLiteral("elsewhere"));
    const NetworkSearchSnapshot unrelated = walk(other);
    EXPECT_FALSE(unrelated.folders.find(root())->sharesStorageWith(*first.folders.find(root())));
    EXPECT_EQ(unrelated.metadataRefreshedAt, now());
}

TEST_F(NetworkSearchSnapshotTest, AChangedOrUnlistedFolderIsReadAnew)
{
    const QString docs = root() + QStringLiteral("/docs");
    setModified(docs, 2'000, 5);
    const NetworkSearchSnapshot first = walk();
    setModified(docs + QStringLiteral("/b.txt"), 3'000, 0);
    setModified(docs, 2'000, 6);  // one nanosecond later

    NetworkSearchSnapshot previous = first;
    previous.folders.set(root() + QStringLiteral("/docs/deep"), std::nullopt);  // stamp kept, listing gone
    const NetworkSearchSnapshot s = walk(previous);
    EXPECT_FALSE(s.folders.find(docs)->sharesStorageWith(*first.folders.find(docs)));
    EXPECT_EQ(s.metadata.value(docs + QStringLiteral("/b.txt")).modified, 3000.0);  // fresh, yet taken anew
    EXPECT_FALSE(
        s.folders.find(docs + QStringLiteral("/deep"))->sharesStorageWith(*first.folders.find(docs + QStringLiteral("/deep"))));
    EXPECT_TRUE(s.folders.find(root())->sharesStorageWith(*first.folders.find(root())));
}

TEST_F(NetworkSearchSnapshotTest, UnreadableFoldersDropTheirSubtreeAndAnUnreadableRootEverything)
{
    const NetworkSearchSnapshot first = walk();
    const QString docs = root() + QStringLiteral("/docs");
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const bool ok = asOrdinaryUser(
        [&] {
            if (::chmod(QFile::encodeName(docs).constData(), 0) != 0) return false;
            const auto s = NetworkSearchSnapshot::read(root(), std::nullopt, [] { return false; });
            bool good = s && s->folders.find(root()) && !s->folders.find(docs) && !s->folders.find(docs + QStringLiteral("/deep"))
                        && s->metadata.contains(docs);
            if (::chmod(QFile::encodeName(root()).constData(), 0) != 0) return false;
            good = good && !NetworkSearchSnapshot::read(root(), first, [] { return false; });
            ::chmod(QFile::encodeName(root()).constData(), 0755);
            ::chmod(QFile::encodeName(docs).constData(), 0755);
            return good;
        },
        {tmp.path(), root(), docs});
    EXPECT_TRUE(ok);
    EXPECT_FALSE(NetworkSearchSnapshot::read(at(QStringLiteral("missing")), std::nullopt, {}));
}

TEST_F(NetworkSearchSnapshotTest, AFileGoneAfterTheListingKeepsItsNameWithoutMetadata)
{
    const QString docs = root() + QStringLiteral("/docs");
    const QString victim = docs + QStringLiteral("/b.txt");
    // The reader asks before its first entry, once the folder is open and listed: remove the file
    // then, while the folder is being read.
    auto docsIsOpen = [&] {
        for (const QFileInfo& fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == docs) return true;
        return false;
    };
    bool removed = false;
    const auto s = NetworkSearchSnapshot::read(root(), std::nullopt, [&] {
        if (!removed && docsIsOpen()) removed = QFile::remove(victim);
        return false;
    });
    ASSERT_TRUE(s);
    ASSERT_TRUE(removed);
    ASSERT_TRUE(s->folders.find(docs));
    EXPECT_TRUE(s->folders.find(docs)->indexOfName(QStringLiteral("b.txt")));
    EXPECT_FALSE(s->metadata.contains(victim));
    EXPECT_TRUE(s->metadata.contains(docs + QStringLiteral("/deep")));
}

TEST_F(NetworkSearchSnapshotTest, DisplayNamesAreNeitherWalkedNorGivenMetadata)
{
    host->simFileManager().setHomeDirectory(root());
    host->simFileManager().setDisplayName(root() + QStringLiteral("/docs"), QStringLiteral("文档"));
    const NetworkSearchSnapshot s = walk();
    const FolderEntries* top = s.folders.find(root());
    ASSERT_TRUE(top);
    ASSERT_TRUE(FileSearchFixtures::flagsByName(*top).contains(QStringLiteral("文档")));
    EXPECT_FALSE(s.metadata.contains(root() + QStringLiteral("/文档")));
    EXPECT_TRUE(s.metadata.contains(root() + QStringLiteral("/docs")));
    EXPECT_FALSE(s.folders.find(root() + QStringLiteral("/文档")));
}

TEST_F(NetworkSearchSnapshotTest, CancellingAtTheVeryLastEntryGivesNothing)
{
    int total = 0;
    walk();
    ASSERT_TRUE(NetworkSearchSnapshot::read(root(), std::nullopt, [&] {
        ++total;
        return false;
    }));
    for (const std::optional<NetworkSearchSnapshot>& previous : {std::optional<NetworkSearchSnapshot>(), std::optional(walk())}) {
        int count = 0;
        int calls = 0;
        ASSERT_TRUE(NetworkSearchSnapshot::read(root(), previous, [&] {
            ++count;
            return false;
        }));
        EXPECT_FALSE(NetworkSearchSnapshot::read(root(), previous, [&] { return ++calls == count; }));
    }
}

}  // namespace

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace {

// Only inside a private mount namespace (CTest's "mounts" entries run the suite under unshare -rm).
TEST(NetworkSearchSnapshotInMountNamespace, AFolderLoopEndsWithEachFolderReadOnce)
{
    if (!qEnvironmentVariableIsSet("TOVRANE_TEST_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "runs in a mount namespace of its own (label mounts)";
    SimHost::Scope host;
    TempFolder tmp;
    const QString share = tmp.file(QStringLiteral("share"));
    makeFile(share + QStringLiteral("/a.txt"));
    makeFolder(share + QStringLiteral("/sub/loop"));
    const QByteArray loop = QFile::encodeName(share + QStringLiteral("/sub/loop"));
    // The share shows up again inside itself, as a server-side junction does.
    if (::mount(QFile::encodeName(share).constData(), loop.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are refused here: " << std::strerror(errno);
    const auto s = NetworkSearchSnapshot::read(share, std::nullopt, [] { return false; });
    ::umount2(loop.constData(), MNT_DETACH);
    ASSERT_TRUE(s);
    QStringList folders;
    for (const auto& f : s->folders) folders << f.path;
    folders.sort();
    EXPECT_EQ(folders, QStringList({share, share + QStringLiteral("/sub")}));
    EXPECT_TRUE(s->metadata.contains(share + QStringLiteral("/sub/loop")));
}

}  // namespace
