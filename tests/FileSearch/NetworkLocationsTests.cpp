// Network locations: shares found in the mount table (kernel SMB mounts and the desktop's
// user-space share folders, presented here by fixture tables over temporary folders), their
// reads, statuses and snapshots, and the path rewriting for moved mounts.

#include "FileIndexFixture.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace FileSearchFixtures;
using S = FileSearchLocationStatus;

namespace {

class NetworkLocations : public FileIndexFixture::IndexTest {
protected:
    std::shared_ptr<FileIndex> index;
    QString nas;

    void SetUp() override
    {
        IndexTest::SetUp();
        nas = tmp.path() + QStringLiteral("/nas");
    }
    void TearDown() override
    {
        if (index) index->stop(false);
    }

    static Volumes::Mount root() { return {QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), {}, 1, 1}; }
    static Volumes::Mount cifs(const QString& point, const QString& source)
    {
        return {point, QStringLiteral("cifs"), source, {}, 0, 0};
    }
    static Volumes::Mount gvfs(const QString& folder, const QString& name)
    {
        return {folder + QLatin1Char('/') + name, QStringLiteral("fuse.gvfsd-fuse"), name, {}, 0, 0};
    }
    FileSearchLocation share(const QString& path, const QString& server, const QString& name, const QString& subpath)
    {
        return {QUuid::createUuid(), path, FileSearchLocation::Share{server, name, subpath}};
    }
    void startIndex(const std::vector<FileSearchLocation>& locations)
    {
        FileIndex::Options o;
        o.mainRoots = {home};
        index = FileIndex::create(std::move(o));
        index->setIndexedLocations(locations);
        index->start();
        settle(*index);
    }
    // Waits (events spinning) until `done` holds; reads run on the concurrent network queue.
    bool waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i) {
            settle(*index);
            QThread::msleep(5);
        }
        return done();
    }
    S status(const FileSearchLocation& l) { return index->locationStatuses().value().at(l.id); }
    FileIndex::SearchSnapshot snapshot() { return index->searchSnapshot(); }
};

TEST_F(NetworkLocations, AShareMountedTwiceUsesTheConfiguredPathOrTheFirstInOrder)
{
    makeFolder(nas + QStringLiteral("/share/docs"));
    makeFolder(nas + QStringLiteral("/share-1/docs"));
    const QString gvfsFolder = tmp.path() + QStringLiteral("/gvfs");
    const QString gvfsShare = QStringLiteral("smb-share:server=files,share=team");
    makeFolder(gvfsFolder + QLatin1Char('/') + gvfsShare + QStringLiteral("/plans"));
    host->simVolumes().setTable({root(), cifs(nas + QStringLiteral("/share-1"), QStringLiteral("//nas/share")),
                                 cifs(nas + QStringLiteral("/share"), QStringLiteral("//nas/share")),
                                 gvfs(gvfsFolder, gvfsShare)});
    const auto configured = share(nas + QStringLiteral("/share-1/docs"), QStringLiteral("nas"), QStringLiteral("share"),
                                  QStringLiteral("/docs"));
    const auto elsewhere = share(QStringLiteral("/Volumes/share/docs"), QStringLiteral("nas"), QStringLiteral("share"),
                                 QStringLiteral("/docs"));
    const auto outside = share(QStringLiteral("/x"), QStringLiteral("nas"), QStringLiteral("share"), QStringLiteral("/../.."));
    const auto team = share(QStringLiteral("/Volumes/team/plans"), QStringLiteral("files"), QStringLiteral("team"),
                            QStringLiteral("/plans"));
    startIndex({configured, elsewhere, outside, team});
    std::map<QUuid, std::optional<QString>> routes;
    for (const auto& r : snapshot().routes) routes[r.location.id] = r.mounted;
    EXPECT_EQ(routes[configured.id], configured.path);
    EXPECT_EQ(routes[elsewhere.id], nas + QStringLiteral("/share-1/docs"));  // "-" sorts before "/"
    EXPECT_EQ(routes[outside.id], std::nullopt);
    EXPECT_EQ(routes[team.id], gvfsFolder + QLatin1Char('/') + gvfsShare + QStringLiteral("/plans"));
    EXPECT_EQ(status(outside), S::offline);
    ASSERT_TRUE(
        waitFor([&] { return status(configured) == S::ready && status(elsewhere) == S::ready && status(team) == S::ready; }));
    EXPECT_EQ(snapshot().network.size(), 3u);
    EXPECT_TRUE(index->hasNetworkPoll());
}

TEST_F(NetworkLocations, UnmountingMakesTheLocationOfflineAndAFailedReadIsMarkedUntilOneSucceeds)
{
    makeFolder(nas + QStringLiteral("/share"));
    host->simVolumes().setTable({root(), cifs(nas + QStringLiteral("/share"), QStringLiteral("//nas/share"))});
    const auto docs = share(QStringLiteral("/Volumes/share/docs"), QStringLiteral("nas"), QStringLiteral("share"),
                            QStringLiteral("/docs"));
    startIndex({docs});
    // The folder is not on the share: the read fails.
    ASSERT_TRUE(waitFor([&] { return snapshot().failedShares.contains(docs.id); }));
    EXPECT_EQ(status(docs), S::offline);
    makeFile(nas + QStringLiteral("/share/docs/plan.txt"));
    index->pollNetworkLocations(false);
    EXPECT_EQ(status(docs), S::indexing);
    ASSERT_TRUE(waitFor([&] { return status(docs) == S::ready; }));
    EXPECT_FALSE(snapshot().failedShares.contains(docs.id));
    EXPECT_EQ(found(*index, QStringLiteral("plan")), QStringList{nas + QStringLiteral("/share/docs/plan.txt")});
    // A path under the configured folder resolves to the mount; a folder inside is covered.
    EXPECT_EQ(index->resolvedLocationPath(docs.path + QStringLiteral("/a/b")), nas + QStringLiteral("/share/docs/a/b"));
    EXPECT_EQ(index->resolvedLocationPath(QStringLiteral("/Volumes/shared")), QStringLiteral("/Volumes/shared"));

    host->simVolumes().setTable({root()});
    index->pollNetworkLocations(false);
    EXPECT_EQ(status(docs), S::offline);
    EXPECT_TRUE(snapshot().network.empty());
    EXPECT_EQ(index->resolvedLocationPath(docs.path + QStringLiteral("/a")), docs.path + QStringLiteral("/a"));
    // Covered while offline: the configured folder and everything inside it.
    for (const auto& [path, expected] : std::vector<std::pair<QString, bool>>{
             {docs.path, true}, {docs.path + QStringLiteral("/deep/er"), true}, {QStringLiteral("/Volumes/shared"), false}}) {
        std::optional<bool> answer;
        index->isFolderIndexed(path, [&](bool a) { answer = a; });
        settle(*index);
        EXPECT_EQ(answer, expected) << path.toStdString();
    }
    settle(*index);
    EXPECT_TRUE(found(*index, QStringLiteral("plan")).isEmpty());
}

TEST_F(NetworkLocations, AReadOfAShareThatMovedIsDiscardedAndRestartedAtTheNewPath)
{
    makeFile(nas + QStringLiteral("/one/old.txt"));
    makeFile(nas + QStringLiteral("/two/new.txt"));
    host->simVolumes().setTable({root(), cifs(nas + QStringLiteral("/one"), QStringLiteral("//nas/share"))});
    const auto loc = share(QStringLiteral("/Volumes/share"), QStringLiteral("nas"), QStringLiteral("share"), QString());
    // Every worker of the network queue is held, so that the read waits behind them.
    std::promise<void> release;
    auto released = release.get_future().share();
    FileIndex::Options o;
    o.mainRoots = {home};
    index = FileIndex::create(std::move(o));
    for (int i = 0; i < 4; ++i) index->networkQueue().async([released] { released.wait(); });
    index->setIndexedLocations({loc});
    index->start();
    settle(*index);
    EXPECT_EQ(status(loc), S::indexing);
    host->simVolumes().setTable({root(), cifs(nas + QStringLiteral("/two"), QStringLiteral("//nas/share"))});
    index->pollNetworkLocations(false);
    EXPECT_EQ(status(loc), S::indexing);
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return status(loc) == S::ready; }));
    ASSERT_EQ(snapshot().network.size(), 1u);
    EXPECT_EQ(snapshot().network.begin()->second.root, nas + QStringLiteral("/two"));
    EXPECT_EQ(found(*index, QStringLiteral("txt")), QStringList{nas + QStringLiteral("/two/new.txt")});
}

TEST_F(NetworkLocations, TheTimerReadsAgainEveryFiveMinutesAndGoesWithTheLastLocation)
{
    makeFile(nas + QStringLiteral("/share/a.txt"));
    host->simVolumes().setTable({root(), cifs(nas + QStringLiteral("/share"), QStringLiteral("//nas/share"))});
    const auto loc = share(QStringLiteral("/Volumes/share"), QStringLiteral("nas"), QStringLiteral("share"), QString());
    startIndex({loc});
    ASSERT_TRUE(waitFor([&] { return status(loc) == S::ready; }));
    makeFile(nas + QStringLiteral("/share/b.txt"));
    host->clock().advance(299.0);
    settle(*index);
    EXPECT_EQ(found(*index, QStringLiteral("txt")).size(), 1);
    host->clock().advance(31.0);
    ASSERT_TRUE(waitFor([&] { return found(*index, QStringLiteral("txt")).size() == 2; }));
    EXPECT_EQ(status(loc), S::ready);

    index->setIndexedLocations({});
    EXPECT_FALSE(index->hasNetworkPoll());
    EXPECT_TRUE(snapshot().network.empty());
    EXPECT_TRUE(snapshot().routes.empty());
    EXPECT_TRUE(index->locationStatuses().value().empty());
}

}  // namespace
