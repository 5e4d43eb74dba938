// A real stick: a tmpfs "STICK" bound under the volumes folder in a private mount namespace, with
// the real mount table and inotify streams. Only inside such a namespace (CTest's "mounts"
// entries run the suite under unshare -rm).

#include "FileIndexFixture.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Linux/LinuxVolumes.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

using namespace FileSearchFixtures;

namespace {

bool spinUntil(FileIndex& index, const std::function<bool()>& done)
{
    for (int i = 0; i < 4000 && !done(); ++i) {
        FileIndexFixture::IndexTest::settle(index);
        QThread::msleep(5);
    }
    return done();
}

TEST(DrivesInMountNamespace, AStickIsIndexedDroppedRestoredFollowedAndSaved)
{
    if (!qEnvironmentVariableIsSet("TOVRANE_TEST_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "runs in a mount namespace of its own (label mounts)";
    SimHost::Options options;
    options.volumes = std::make_unique<LinuxVolumes>();
    options.fileSystemEvents = std::make_unique<InotifyFileSystemEvents>(Scheduler::system());
    SimHost::Scope host{std::move(options)};
    TempFolder tmp;
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString media = tmp.path() + QStringLiteral("/media");
    const QString stick = media + QStringLiteral("/STICK");
    const QString staging = tmp.path() + QStringLiteral("/staging");
    makeFolder(home);
    makeFolder(stick);
    makeFolder(staging);
    host->simFileManager().setHomeDirectory(home);
    host->simFileManager().setVolumeFolders({media});
    host->simFileManager().setApplicationFolders({});

    // The stick's contents live in a tmpfs of their own, bound under the volumes folder when
    // "plugged in", so that they outlive an unplugging.
    const QByteArray stagingName = QFile::encodeName(staging), stickName = QFile::encodeName(stick);
    if (::mount("tmpfs", stagingName.constData(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "mounting a tmpfs is refused here: " << std::strerror(errno);
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 100; ++f) makeFile(staging + QStringLiteral("/d%1/file%2-%3.dat").arg(d).arg(d).arg(f));
    auto plug = [&] { return ::mount(stagingName.constData(), stickName.constData(), nullptr, MS_BIND, nullptr) == 0; };
    auto unplug = [&] { return ::umount2(stickName.constData(), 0) == 0; };

    const FileSearchLocation docs{QUuid::createUuid(), stick + QStringLiteral("/d3"), std::nullopt};
    FileIndex::Options o;
    o.mainRoots = {home};
    o.mountedVolumes = [] { return SearchVolume::mounted(); };
    o.hasContentKind = [](const QString&) { return false; };
    o.driveCache = std::make_shared<DriveIndexCache>(tmp.path() + QStringLiteral("/support/DriveIndex"));
    auto index = FileIndex::create(std::move(o));
    index->setIndexedLocations({docs});
    index->start();
    FileIndexFixture::IndexTest::settle(*index);
    std::vector<bool> scanning;
    const auto subscription = index->isScanningDrives().subscribe([&](bool v) { scanning.push_back(v); });
    auto found = [&](const QString& text) {
        QStringList paths;
        index->search(text, 50, {}, [&](const std::vector<FileSearchResult>& rows) {
            for (const auto& r : rows) paths << r.path;
        });
        FileIndexFixture::IndexTest::settle(*index);
        return paths;
    };
    auto status = [&] {
        const auto statuses = index->locationStatuses().value();
        return statuses.count(docs.id) ? std::optional(statuses.at(docs.id)) : std::nullopt;
    };

    LogCapture log;
    ASSERT_TRUE(plug()) << std::strerror(errno);
    ASSERT_TRUE(
        spinUntil(*index, [&] { return found(QStringLiteral("file19-99")).size() == 1 && !index->isScanningDrives().value(); }));
    EXPECT_NE(std::find(scanning.begin(), scanning.end(), true), scanning.end());
    EXPECT_EQ(found(QStringLiteral("file7-42")), QStringList{stick + QStringLiteral("/d7/file7-42.dat")});
    EXPECT_EQ(status(), FileSearchLocationStatus::ready);
    index->driveCacheQueue().sync([] {});
    ASSERT_EQ(log.count(QStringLiteral("文件索引：已保存外接盘缓存 ") + stick + QStringLiteral("（")), 1);

    // Unplugged: its folders leave, its location is unavailable.
    ASSERT_TRUE(unplug()) << std::strerror(errno);
    ASSERT_TRUE(spinUntil(*index, [&] { return found(QStringLiteral("file7-42")).isEmpty(); }));
    EXPECT_EQ(status(), FileSearchLocationStatus::unavailable);

    // Changed elsewhere, plugged in again: back from the snapshot, and the walk against the restored
    // tables reads afresh only the folder that changed.
    makeFile(staging + QStringLiteral("/d0/added elsewhere.dat"));
    const qint64 before = index->foldersReadForTesting();
    ASSERT_TRUE(plug()) << std::strerror(errno);
    ASSERT_TRUE(spinUntil(
        *index, [&] { return found(QStringLiteral("added elsewhere")).size() == 1 && !index->isScanningDrives().value(); }));
    EXPECT_EQ(log.count(QStringLiteral("文件索引：外接硬盘从缓存恢复 ") + stick + QStringLiteral("（")), 1);
    EXPECT_EQ(index->foldersReadForTesting() - before, 1);
    EXPECT_EQ(found(QStringLiteral("file7-42")).size(), 1);
    EXPECT_EQ(status(), FileSearchLocationStatus::ready);
    index->driveCacheQueue().sync([] {});

    // A file made on the plugged-in stick: applied 100 ms after its event, saved a minute later.
    makeFile(stick + QStringLiteral("/d5/made here.dat"));
    const int g = index->searchSnapshot().generation;
    ASSERT_TRUE(spinUntil(*index, [&] {
        index->watchQueue().sync([&] { index->flushWatchedChanges(g); });
        host->clock().advance(0.1);
        return found(QStringLiteral("made here")).size() == 1;
    }));
    const auto identity = DriveIdentity::current(stick);
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->volumeID.startsWith(QStringLiteral("meta:tmpfs|STICK|")));
    auto savedHasIt = [&] {
        index->driveCacheQueue().sync([] {});
        const auto snapshot = index->searchSnapshot().generation == g
                                  ? DriveIndexCache(tmp.path() + QStringLiteral("/support/DriveIndex")).load(stick, *identity, {})
                                  : std::nullopt;
        return snapshot && snapshot->folders.value(stick + QStringLiteral("/d5")).indexOfName(QStringLiteral("made here.dat"));
    };
    EXPECT_FALSE(savedHasIt());
    host->clock().advance(60.0);
    ASSERT_TRUE(spinUntil(*index, savedHasIt));

    index->stop(false);
    FileIndexFixture::IndexTest::settle(*index);
    unplug();
    ::umount2(stagingName.constData(), MNT_DETACH);
}

}  // namespace
