// The mount table: the kernel's mountinfo on fixture files, volume values over injected device
// folders, and the simulated table.

#include "Base/SerialQueue.h"
#include "Platform/Host.h"
#include "Platform/Linux/LinuxVolumes.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimVolumes.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

LinuxVolumes volumesOf(const QString& mountInfo, const QString& devices = QStringLiteral("/nonexistent"))
{
    LinuxVolumes::Options o;
    o.mountInfo = mountInfo;
    o.diskByUUID = devices + QStringLiteral("/by-uuid");
    o.diskByLabel = devices + QStringLiteral("/by-label");
    o.sysfs = devices + QStringLiteral("/sys");
    return LinuxVolumes(o);
}

const Volumes::Mount* at(const Volumes::Table& t, const QString& mountPoint)
{
    for (const Volumes::Mount& m : t.mounts)
        if (m.mountPoint == mountPoint) return &m;
    return nullptr;
}

TEST(Volumes, ReadsTheKernelsMountTable)
{
    LogCapture log;
    const Volumes::Table t = volumesOf(TestPaths::fixtures() + QStringLiteral("/mountinfo/table.txt")).mounted();
    ASSERT_TRUE(t.isReadable());
    ASSERT_EQ(t.mounts.size(), 7u);  // the truncated last line is left out
    EXPECT_EQ(log.count(QStringLiteral("无法解析")), 1);

    EXPECT_EQ(t.mounts[0], (Volumes::Mount{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"),
                                           QStringLiteral("rw,relatime,rw,errors=remount-ro"), 22, ::makedev(8, 1)}));
    // Optional fields before "-" are skipped.
    EXPECT_EQ(t.mounts[1].type, QStringLiteral("tmpfs"));
    EXPECT_EQ(t.mounts[1].options, QStringLiteral("rw,nosuid,nodev,rw,size=1000k"));
    // Escapes in mount points.
    EXPECT_TRUE(at(t, QStringLiteral("/media/u/My Disk")));
    const Volumes::Mount* odd = at(t, QStringLiteral("/mnt/tab\tnew\nline\\back"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->device, ::makedev(259, 1048577));
    EXPECT_GT(odd->device, std::uint64_t(1) << 32);
    const Volumes::Mount* team = at(t, QStringLiteral("/mnt/team"));
    ASSERT_TRUE(team);
    EXPECT_EQ(team->source, QStringLiteral("//FileServer/Team%20Docs/sub"));
    EXPECT_TRUE(Volumes::isKernelSMB(team->type));
    for (const char* other : {"SMBFS", "smbfsx", "CIFS", "smb"})
        EXPECT_FALSE(Volumes::isKernelSMB(QString::fromUtf8(other))) << other;

    const std::pair<const char*, bool> types[] = {
        {"ext4", true},  {"vfat", true},         {"tmpfs", true},        {"cifs", false},
        {"smb3", false}, {"nfs4", false},        {"fuse.sshfs", false},  {"fuse.gvfsd-fuse", false},
        {"9p", false},   {"fuse.rclone", false}, {"fuse.ntfs-3g", true},
    };
    for (const auto& [type, local] : types) EXPECT_EQ(Volumes::isLocalType(QString::fromUtf8(type)), local) << type;
}

TEST(Volumes, AnUnreadableOrEmptyTableIsAnErrorNotAnEmptyList)
{
    TempFolder tmp;
    writeText(tmp.file(QStringLiteral("empty")), "");
    writeText(tmp.file(QStringLiteral("garbage")), "not a mount table\n\n");
    for (const QString& file :
         {tmp.file(QStringLiteral("missing")), tmp.file(QStringLiteral("empty")), tmp.file(QStringLiteral("garbage"))}) {
        const Volumes::Table t = volumesOf(file).mounted();
        EXPECT_FALSE(t.isReadable()) << file.toStdString();
        EXPECT_TRUE(t.mounts.empty());
    }
}

TEST(Volumes, TheDesktopsUserSpaceSharesAreVolumesOfTheirOwn)
{
    TempFolder tmp;
    const QString gvfs = tmp.file(QStringLiteral("gvfs"));
    for (const char* name : {"smb-share:server=NAS.local,share=Photos%20Shared,user=bob", "smb-share:server=nas2,share=docs",
                             "sftp:host=example.org", "smb-share:server=only"})
        ASSERT_TRUE(QDir().mkpath(gvfs + QLatin1Char('/') + QLatin1String(name)));
    const QString table = tmp.file(QStringLiteral("mountinfo"));
    writeText(table, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n50 22 0:60 / " + QFile::encodeName(gvfs)
                         + " rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n");
    const Volumes::Table t = volumesOf(table).mounted();
    ASSERT_EQ(t.mounts.size(), 4u);
    QStringList shares;
    for (const Volumes::Mount& m : t.mounts) {
        const auto share = Volumes::userSpaceShare(QFileInfo(m.mountPoint).fileName());
        if (share) shares << share->server + QLatin1Char('|') + share->share;
    }
    shares.sort();
    EXPECT_EQ(shares, QStringList({QStringLiteral("nas.local|photos shared"), QStringLiteral("nas2|docs")}));
}

TEST(Volumes, ValuesTellDrivesImagesAndPseudoFileSystemsApart)
{
    TempFolder tmp;
    const QString dev = tmp.file(QStringLiteral("dev"));
    writeText(dev + QStringLiteral("/sdb1"), "");
    writeText(dev + QStringLiteral("/loop0"), "");
    writeText(dev + QStringLiteral("/loop1"), "");
    ASSERT_TRUE(QDir().mkpath(dev + QStringLiteral("/by-uuid")));
    ASSERT_TRUE(QDir().mkpath(dev + QStringLiteral("/by-label")));
    ASSERT_EQ(::symlink("../sdb1", QFile::encodeName(dev + QStringLiteral("/by-uuid/1234-ABCD")).constData()), 0);
    ASSERT_EQ(::symlink("../sdb1", QFile::encodeName(dev + QStringLiteral("/by-label/My\\x20Disk")).constData()), 0);
    writeText(dev + QStringLiteral("/sys/block/loop0/loop/backing_file"), "/home/u/disk.img\n");
    const QString disk = tmp.file(QStringLiteral("media/DISK"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QByteArray d = QFile::encodeName(dev);
    writeText(tmp.file(QStringLiteral("mountinfo")), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                     "30 22 8:17 / "
                                                         + QFile::encodeName(disk) + " rw - vfat " + d
                                                         + "/sdb1 rw\n"
                                                           "31 22 7:0 / /mnt/image ro - squashfs "
                                                         + d
                                                         + "/loop0 ro\n"
                                                           "32 22 7:1 / /mnt/plain ro - ext4 "
                                                         + d
                                                         + "/loop1 ro\n"
                                                           "33 22 0:70 / /mnt/iso ro - fuse.fuseiso fuseiso ro\n"
                                                           "34 22 0:25 / /run/lock rw - tmpfs tmpfs rw\n"
                                                           "35 22 0:26 / /scratch rw - tmpfs tmpfs rw\n"
                                                           "36 22 0:27 / /proc rw - proc proc rw\n"
                                                           "37 22 8:33 / /mnt/hidden rw,x-gvfs-hide - ext4 /dev/sdc1 rw\n");
    const LinuxVolumes volumes = volumesOf(tmp.file(QStringLiteral("mountinfo")), dev);

    const auto drive = volumes.values(disk);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->uuid, QStringLiteral("1234-ABCD"));
    EXPECT_EQ(drive->name, QStringLiteral("My Disk"));
    EXPECT_EQ(drive->type, QStringLiteral("vfat"));
    EXPECT_GT(drive->totalCapacity, 0);  // the temporary folder's file system
    EXPECT_FALSE(drive->isRootFileSystem);
    EXPECT_TRUE(drive->isBrowsable);
    EXPECT_FALSE(drive->isDiskImage);
    EXPECT_TRUE(volumes.values(QStringLiteral("/"))->isRootFileSystem);
    EXPECT_EQ(volumes.values(QStringLiteral("/mnt/plain"))->name, QStringLiteral("plain"));

    const std::tuple<const char*, bool, bool> cases[] = {
        {"/mnt/image", true, true}, {"/mnt/plain", false, true}, {"/mnt/iso", true, true},      {"/run/lock", false, false},
        {"/scratch", false, true},  {"/proc", false, false},     {"/mnt/hidden", false, false},
    };
    for (const auto& [point, image, browsable] : cases) {
        const auto v = volumes.values(QString::fromUtf8(point));
        ASSERT_TRUE(v) << point;
        EXPECT_EQ(v->isDiskImage, image) << point;
        EXPECT_EQ(v->isBrowsable, browsable) << point;
    }
    EXPECT_FALSE(volumes.values(QStringLiteral("/not/mounted")));
}

TEST(Volumes, TheSimulatedTableIsScripted)
{
    SimHost::Scope host;
    SimVolumes& sim = host->simVolumes();
    Volumes& volumes = Host::current().volumes();
    ASSERT_EQ(volumes.mounted().mounts.size(), 1u);
    std::vector<std::pair<Volumes::Change, QString>> heard;
    const Subscription s = volumes.addObserver(
        [&](Volumes::Change c, const Volumes::Mount& m) { heard.emplace_back(c, m.mountPoint); });
    const Volumes::Mount usb = sim.mount(
        {QStringLiteral("/media/u/USB"), QStringLiteral("exfat"), QStringLiteral("/dev/sdb1"), {}, 0, 0});
    EXPECT_NE(usb.mountID, 0);
    EXPECT_EQ(volumes.mounted().mounts.size(), 2u);
    EXPECT_EQ(volumes.values(QStringLiteral("/media/u/USB"))->name, QStringLiteral("USB"));
    EXPECT_TRUE(sim.unmount(QStringLiteral("/media/u/USB")));
    EXPECT_FALSE(sim.unmount(QStringLiteral("/media/u/USB")));
    EXPECT_EQ(heard,
              (std::vector<std::pair<Volumes::Change, QString>>{{Volumes::Change::mounted, QStringLiteral("/media/u/USB")},
                                                                {Volumes::Change::unmounted, QStringLiteral("/media/u/USB")}}));
    sim.setTable({}, QStringLiteral("unreadable"));
    EXPECT_FALSE(volumes.mounted().isReadable());
}

}  // namespace

#include <QEventLoop>
#include <QTimer>

#include <sys/mount.h>

namespace {

// Runs `loop` until `done` or 10 s have passed; true when done.
bool waitFor(QEventLoop& loop, const std::function<bool()>& done)
{
    if (done()) return true;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(10'000);
    loop.exec();
    return done();
}

// Only inside a private mount namespace (CTest's "mounts" entries run the suite under unshare -rm).
TEST(VolumesInMountNamespace, MountsAndUnmountsAreReportedOnTheMainThread)
{
    if (!qEnvironmentVariableIsSet("TOVRANE_TEST_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "runs in a mount namespace of its own (label mounts)";
    TempFolder tmp;
    const QString point = tmp.file(QStringLiteral("media/USB"));
    ASSERT_TRUE(QDir().mkpath(point));
    LinuxVolumes volumes;
    QEventLoop loop;
    std::vector<std::pair<Volumes::Change, Volumes::Mount>> heard;
    bool onMain = true;
    const Subscription s = volumes.addObserver([&](Volumes::Change c, const Volumes::Mount& m) {
        onMain = onMain && MainQueue::isCurrent();
        if (m.mountPoint == point) heard.emplace_back(c, m);
        loop.quit();
    });
    const QByteArray native = QFile::encodeName(point);
    if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting a tmpfs is refused here: " << std::strerror(errno);
    ASSERT_TRUE(waitFor(loop, [&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].first, Volumes::Change::mounted);
    EXPECT_EQ(heard[0].second.type, QStringLiteral("tmpfs"));
    const auto values = volumes.values(point);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->totalCapacity, 4 << 20);
    ASSERT_EQ(::umount2(native.constData(), 0), 0);
    ASSERT_TRUE(waitFor(loop, [&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1].first, Volumes::Change::unmounted);
    EXPECT_EQ(heard[1].second.mountID, heard[0].second.mountID);
    EXPECT_TRUE(onMain);
}

}  // namespace
