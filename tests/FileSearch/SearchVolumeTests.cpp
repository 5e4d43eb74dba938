// Mounted volumes as the file search sees them, and the classification of a picked folder.

#include "Base/Json.h"
#include "FileSearch/Query/FileSearchLocationPick.h"
#include "FileSearch/Query/FileSearchLocationStatus.h"
#include "FileSearch/Query/SearchVolume.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimVolumes.h"
#include "support/LogCapture.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

std::optional<QString> text(const char* s) { return s ? std::optional(QString::fromUtf8(s)) : std::nullopt; }

TEST(SearchVolume, ServerAndShareComeFromTheSMBSource)
{
    struct Case {
        const char* source;
        const char* server;
        const char* share;
    };
    const Case cases[] = {
        {"//FileServer/Team%20Docs/sub", "fileserver", "team docs"},
        {"//bob@NAS/Photos", "nas", "photos"},
        {"//nas/a/b/c", "nas", "a"},
        {"//nas", "nas", nullptr},
        {"//nas/", "nas", nullptr},
        {"//nas/Team Docs", "nas", "team docs"},  // Linux shows spaces as they are
    };
    for (const Case& c : cases) {
        const SearchVolume v(QStringLiteral("/mnt/x"), false, QString::fromUtf8(c.source));
        EXPECT_EQ(v.server, text(c.server)) << c.source;
        EXPECT_EQ(v.share, text(c.share)) << c.source;
    }
    const SearchVolume plain(QStringLiteral("/"), true, std::nullopt);
    EXPECT_FALSE(plain.server);
    EXPECT_FALSE(plain.share);
}

TEST(SearchVolume, MountedVolumesComeFromTheMountTable)
{
    SimHost::Scope host;
    const QString gvfs = QStringLiteral("/run/user/1000/gvfs");
    const QString share = QStringLiteral("smb-share:server=NAS,share=Media%20Files,user=u");
    host->simVolumes().setTable({
        {QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), {}, 1, 0},
        {QStringLiteral("/mnt/team"), QStringLiteral("cifs"), QStringLiteral("//Server/Team"), {}, 2, 0},
        {QStringLiteral("/mnt/nfs"), QStringLiteral("nfs4"), QStringLiteral("server:/export"), {}, 3, 0},
        {gvfs, QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("gvfsd-fuse"), {}, 4, 0},
        {gvfs + QLatin1Char('/') + share, QStringLiteral("fuse.gvfsd-fuse"), share, {}, 4, 0},
        {QStringLiteral("/mnt/smbfsx"), QStringLiteral("smbfsx"), QStringLiteral("//a/b"), {}, 5, 0},
    });
    const std::vector<SearchVolume> volumes = SearchVolume::mounted();
    ASSERT_EQ(volumes.size(), 6u);
    EXPECT_TRUE(volumes[0].isLocal);
    EXPECT_EQ(volumes[1], SearchVolume(QStringLiteral("/mnt/team"), false, QStringLiteral("//Server/Team")));
    EXPECT_EQ(volumes[1].share, QStringLiteral("team"));
    EXPECT_FALSE(volumes[2].isLocal);
    EXPECT_FALSE(volumes[2].server);
    EXPECT_FALSE(volumes[3].server);
    EXPECT_EQ(volumes[4].server, QStringLiteral("nas"));
    EXPECT_EQ(volumes[4].share, QStringLiteral("media files"));
    EXPECT_TRUE(volumes[5].isLocal);  // an unknown type is local and never SMB
    EXPECT_FALSE(volumes[5].server);

    host->simVolumes().setTable({}, QStringLiteral("unreadable"));
    LogCapture log;
    EXPECT_FALSE(SearchVolume::readMounted());
    EXPECT_TRUE(SearchVolume::mounted().empty());
    SearchVolume::mounted();
    EXPECT_LE(log.count(QStringLiteral("无法读取挂载表")), 1);
}

TEST(FileSearchLocation, APickedFolderIsClassifiedByTheMountThatHoldsIt)
{
    SimHost::Scope host;
    host->simFileManager().setVolumeFolders({QStringLiteral("/media/u"), QStringLiteral("/media"), QStringLiteral("/mnt")});
    const std::vector<SearchVolume> mounts{
        SearchVolume(QStringLiteral("/"), true, std::nullopt),
        SearchVolume(QStringLiteral("/mnt/team"), false, QStringLiteral("//FileServer/Team%20Docs")),
        SearchVolume(QStringLiteral("/mnt/team/inner"), false, QStringLiteral("//other/Inner")),
        SearchVolume(QStringLiteral("/mnt/noshare"), false, QStringLiteral("//server")),
        SearchVolume(QStringLiteral("/mnt/nfs"), false, std::nullopt),
        SearchVolume(QStringLiteral("/media/u/DISK"), true, std::nullopt),
    };
    struct Case {
        const char* path;
        bool accepted;
        const char* server = nullptr;
        const char* share = nullptr;
        const char* subpath = nullptr;
    };
    const Case cases[] = {
        {"/mnt/team", true, "fileserver", "team docs", ""},
        {"/mnt/team/a/b", true, "fileserver", "team docs", "/a/b"},
        {"/mnt/team/a/../b/", true, "fileserver", "team docs", "/b"},
        {"/mnt/team/inner/x", true, "other", "inner", "/x"},
        {"/mnt/teamwork", true},  // a sibling with a longer name is not inside
        {"/mnt/noshare/x", false},
        {"/mnt/nfs/x", false},
        {"/", false},
        {"/media", false},
        {"/media/u", false},
        {"/mnt", false},
        {"/media/u/DISK", true},
        {"/home/u/Documents", true},
    };
    for (const Case& c : cases) {
        const auto location = fileSearchLocation(QString::fromUtf8(c.path), mounts);
        ASSERT_EQ(location.has_value(), c.accepted) << c.path;
        if (!location) continue;
        EXPECT_FALSE(location->id.isNull());
        if (!c.server) {
            EXPECT_FALSE(location->share) << c.path;
            continue;
        }
        ASSERT_TRUE(location->share) << c.path;
        EXPECT_EQ(*location->share, (FileSearchLocation::Share{QString::fromUtf8(c.server), QString::fromUtf8(c.share),
                                                               QString::fromUtf8(c.subpath)}))
            << c.path;
    }
    // Without a readable mount table nothing is classified, not even a local folder.
    EXPECT_FALSE(fileSearchLocation(QStringLiteral("/home/u/Documents"), std::nullopt));
    // Nor without any mount covering the folder: a local folder then.
    EXPECT_FALSE(fileSearchLocation(QStringLiteral("/srv/data"), std::vector<SearchVolume>{})->share);

    // Identity and the stored form.
    const auto a = fileSearchLocation(QStringLiteral("/mnt/team/a"), mounts);
    FileSearchLocation b = *a;
    b.id = QUuid::createUuid();
    EXPECT_NE(*a, b);
    const Json local = fileSearchLocation(QStringLiteral("/home/u"), mounts)->toJson();
    EXPECT_FALSE(local.contains("share"));
    EXPECT_EQ(FileSearchLocation::fromJson(a->toJson()), a);
}

TEST(FileSearchLocationStatus, TitlesAreTheInterfaceTexts)
{
    SimHost::Scope host;
    EXPECT_EQ(FileSearchLocationStatus(FileSearchLocationStatus::indexing).title(), QStringLiteral("正在收录"));
    EXPECT_EQ(FileSearchLocationStatus(FileSearchLocationStatus::ready).title(), QStringLiteral("已收录"));
    EXPECT_EQ(FileSearchLocationStatus(FileSearchLocationStatus::offline).title(), QStringLiteral("共享已离线"));
    EXPECT_EQ(FileSearchLocationStatus(FileSearchLocationStatus::unavailable).title(), QStringLiteral("无法读取文件夹"));
    EXPECT_NE(FileSearchLocationStatus(FileSearchLocationStatus::ready),
              FileSearchLocationStatus(FileSearchLocationStatus::offline));
}

}  // namespace
