// The file search on this computer's own places: the index over a home folder of the test's own in
// the desktop's layout (the XDG base folders, the freedesktop Trash filled through the workspace),
// with real file-system events and a mount table of the test's own; and the panel's system-setting
// rows, which start the running desktop's settings page as a window on the test's X server.

#include "X11Fixture.h"

#include "FileSearch/FileIndexFixture.h"
#include "FileSearch/Index/DriveIdentity.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/SystemFeatureOpening.h"
#include "Platform/Host.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Linux/LinuxDesktopPlaces.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxFileManager.h"
#include "Platform/Linux/LinuxVolumes.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using FileSearchFixtures::makeFile;
using FileSearchFixtures::makeFolder;

namespace {

QString userName()
{
    const passwd* user = ::getpwuid(::getuid());
    return user ? QFile::decodeName(user->pw_name) : qEnvironmentVariable("USER");
}

// A home folder of the test's own with the XDG base folders at their defaults inside it, and a host
// with this computer's file manager, file-system events, workspace and a mount table read from the
// test's own mountinfo file.
class FileSearchOnLinuxDesktop : public x11tests::X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        home = temp.path() + QStringLiteral("/home");
        makeFolder(home);
        env.set("HOME", QFile::encodeName(home));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.unset(name);
        mountInfo = temp.path() + QStringLiteral("/mountinfo");
        writeMountInfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    }

    void writeMountInfo(const QByteArray& text)
    {
        QFile file(mountInfo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static SimHost::Options hostOptions(const QString& mountInfo)
    {
        SimHost::Options o;
        o.fileManager = std::make_unique<LinuxFileManager>(LinuxFileManager::environmentLayout());
        LinuxVolumes::Options volumes;
        volumes.mountInfo = mountInfo;
        o.volumes = std::make_unique<LinuxVolumes>(volumes);
        o.fileSystemEvents = std::make_unique<InotifyFileSystemEvents>(Scheduler::system());
        o.workspace = [](std::shared_ptr<SimDesktop> desktop) { return makeLinuxWorkspace(std::move(desktop)); };
        return o;
    }

    std::unique_ptr<SimHost::Scope> makeHost() { return std::make_unique<SimHost::Scope>(hostOptions(mountInfo)); }

    // As the running program has it on X11: the window manager's applications in front of this
    // computer's workspace, which the X11 one hands everything else.
    class ProgramHost final : public SimHost::Installed {
    public:
        ProgramHost(Options options, const std::shared_ptr<X11Desktop>& desktop)
            : SimHost::Installed(std::move(options)), m_workspace(makeX11Workspace(desktop, sim().simWorkspace()))
        {
            m.workspace = m_workspace.get();
        }

    private:
        std::unique_ptr<Workspace> m_workspace;
    };
    struct Installed {
        explicit Installed(std::unique_ptr<Host> host) : previous(Host::install(std::move(host))) { }
        ~Installed() { Host::install(std::move(previous)); }
        std::unique_ptr<Host> previous;
    };
    std::unique_ptr<Installed> installProgramHost()
    {
        return std::make_unique<Installed>(std::make_unique<ProgramHost>(hostOptions(mountInfo), m_desktop));
    }

    static std::shared_ptr<FileIndex> startIndex(const QStringList& roots)
    {
        FileIndex::Options o;
        o.mainRoots = roots;
        o.mountedVolumes = [] { return std::vector<SearchVolume>{}; };
        o.hasContentKind = [](const QString&) { return false; };
        auto index = FileIndex::create(std::move(o));
        index->start();
        settle(*index);
        return index;
    }

    static void settle(FileIndex& index) { FileIndexFixture::IndexTest::settle(index); }

    // The paths a name search finds, once the changes seen so far are in.
    static QStringList found(FileIndex& index, const QString& text)
    {
        index.setPanelVisible(false);
        index.setPanelVisible(true);
        settle(index);
        QStringList paths;
        index.search(text, 50, {}, [&](const std::vector<FileSearchResult>& rows) {
            for (const auto& r : rows) paths << r.path;
        });
        settle(index);
        paths.sort();
        return paths;
    }

    static QStringList foldersUnder(FileIndex& index, const QString& folder)
    {
        QStringList paths;
        index.queue().sync([&] {
            for (const auto& f : index.folders())
                if (f.path == folder || f.path.startsWith(folder + QLatin1Char('/'))) paths << f.path;
        });
        return paths;
    }

    // Moves a file to the Trash as the panel's delete button does, and waits for the move.
    static bool trash(const QString& path)
    {
        auto done = std::make_shared<std::promise<bool>>();
        auto moved = done->get_future();
        Host::current().workspace().recycle({QUrl::fromLocalFile(path)}, [done](const std::vector<Workspace::Recycled>& r) {
            done->set_value(r.size() == 1 && r[0].newURL.has_value());
        });
        return moved.wait_for(std::chrono::seconds(10)) == std::future_status::ready && moved.get();
    }

    TempFolder temp;
    ScopedEnvironment env;
    QString home;
    QString mountInfo;
};

}  // namespace

TEST_F(FileSearchOnLinuxDesktop, ATrashedFileIsNotFoundAndAnEmptiedTrashLeavesNothing)
{
    const auto host = makeHost();
    const QString documents = home + QStringLiteral("/Documents");
    for (const char* name : {"old-budget.xlsx", "budget.xlsx", "plan.txt"})
        makeFile(documents + QLatin1Char('/') + QLatin1String(name));
    const QString trashFolder = home + QStringLiteral("/.local/share/Trash");

    // Trashed before the index reads the home folder.
    ASSERT_TRUE(trash(documents + QStringLiteral("/old-budget.xlsx")));
    ASSERT_TRUE(QFileInfo::exists(trashFolder + QStringLiteral("/files/old-budget.xlsx")));
    const auto index = startIndex({home});
    EXPECT_EQ(found(*index, QStringLiteral("plan")), QStringList{documents + QStringLiteral("/plan.txt")});
    EXPECT_EQ(found(*index, QStringLiteral("budget")), QStringList{documents + QStringLiteral("/budget.xlsx")});
    EXPECT_TRUE(found(*index, QStringLiteral("trashinfo")).isEmpty());

    // Trashed while the index follows the folders.
    ASSERT_TRUE(trash(documents + QStringLiteral("/budget.xlsx")));
    EXPECT_TRUE(found(*index, QStringLiteral("budget")).isEmpty());

    // Emptied: nothing of it stays.
    ASSERT_TRUE(QDir(trashFolder + QStringLiteral("/files")).removeRecursively());
    ASSERT_TRUE(QDir(trashFolder + QStringLiteral("/info")).removeRecursively());
    EXPECT_TRUE(found(*index, QStringLiteral("budget")).isEmpty());
    EXPECT_TRUE(foldersUnder(*index, trashFolder).isEmpty());
}

TEST_F(FileSearchOnLinuxDesktop, TheProgramsOwnAndOtherProgramsDataAreNotFoundByName)
{
    const auto host = makeHost();
    const QString data = home + QStringLiteral("/.local/share");
    for (const char* path :
         {".local/share/Tovrane/Clipboard/history.json", ".local/share/Tovrane/ContentIndex/content.sqlite",
          ".local/share/recently-used.xbel", ".cache/Tovrane/thumbnail-cache.png", ".cache/fontconfig/fonts-cache",
          ".config/Tovrane/defaults.json", ".config/editor/settings.ini", "Documents/history-notes.txt"})
        makeFile(home + QLatin1Char('/') + QLatin1String(path));

    const auto index = startIndex({home});
    EXPECT_EQ(found(*index, QStringLiteral("history")), QStringList{home + QStringLiteral("/Documents/history-notes.txt")});
    for (const char* name : {"sqlite", "recently", "thumbnail", "fonts-cache", "defaults"})
        EXPECT_TRUE(found(*index, QString::fromUtf8(name)).isEmpty()) << name;
    // The user's own settings of other programs stay searchable; the data folder is there by name.
    EXPECT_EQ(found(*index, QStringLiteral("settings.ini")), QStringList{home + QStringLiteral("/.config/editor/settings.ini")});
    EXPECT_TRUE(found(*index, QStringLiteral("share")).contains(data));

    // The data folder added as a location is read, still without the program's own data or the Trash.
    makeFile(data + QStringLiteral("/Trash/files/deleted.txt"));
    const auto withData = startIndex({home, data});
    EXPECT_EQ(found(*withData, QStringLiteral("recently")), QStringList{data + QStringLiteral("/recently-used.xbel")});
    EXPECT_TRUE(found(*withData, QStringLiteral("sqlite")).isEmpty());
    EXPECT_TRUE(found(*withData, QStringLiteral("deleted")).isEmpty());
}

TEST_F(FileSearchOnLinuxDesktop, OnlyVolumesThatUdisksMountsForTheUserAreExternalDrives)
{
    const QByteArray user = QFile::encodeName(userName());
    ASSERT_FALSE(user.isEmpty());
    writeMountInfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                   "40 22 8:17 / /mnt/backup rw - ext4 /dev/sdb1 rw\n"
                   "41 22 8:33 / /media/"
                   + user
                   + "/STICK rw,nosuid - vfat /dev/sdc1 rw\n"
                     "42 22 8:49 / /run/media/"
                   + user
                   + "/Photos rw,nosuid - exfat /dev/sdd1 rw\n"
                     "43 22 8:65 / /media/cdrom rw - iso9660 /dev/sr0 ro\n"
                     "44 22 8:81 / /srv/data rw - xfs /dev/sde1 rw\n");
    const auto host = makeHost();
    EXPECT_EQ(FileIndex::driveRoots(),
              (QStringList{QStringLiteral("/media/") + QFile::decodeName(user) + QStringLiteral("/STICK"),
                           QStringLiteral("/run/media/") + QFile::decodeName(user) + QStringLiteral("/Photos")}));
    // A folder on another mount that the user adds as a location is read as a local folder.
    EXPECT_FALSE(DriveIdentity::current(QStringLiteral("/mnt/backup")).has_value());
}

TEST_F(FileSearchOnLinuxDesktop, ASettingsRowOpensTheDesktopsOwnPageOrIsNotOffered)
{
    // GNOME's control centre: a window on the test's server titled with the page it was asked for.
    const QString bin = temp.path() + QStringLiteral("/bin");
    makeFile(bin + QStringLiteral("/gnome-control-center"), "#!/bin/sh\nexec xterm -T \"gnome-control-center $*\"\n");
    QFile::setPermissions(bin + QStringLiteral("/gnome-control-center"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.set("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    env.set("DISPLAY", s_server->display().toUtf8());
    env.set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const auto host = installProgramHost();

    FakeFileIndex names;
    FakeContentIndex contents;
    MemoryUserDefaults defaults;
    FileSearchModel model(names, contents, &defaults);
    model.setIsShown(true);
    std::vector<QString> failed;
    model.onFeature = [&](const SystemFeature& feature) {
        if (!openSystemFeature(feature)) failed.push_back(feature.title());
    };
    auto featureTitles = [&] {
        QStringList titles;
        for (const LauncherRow& row : model.rows())
            if (const SystemFeature* feature = row.featureValue()) titles << feature->title();
        return titles;
    };

    model.setQuery(QStringLiteral("怎么打开蓝牙"));
    ASSERT_TRUE(model.selectedRow() && model.selectedRow()->featureValue());
    EXPECT_EQ(model.selectedRow()->featureValue()->title(), QStringLiteral("蓝牙"));
    model.pendingSelectionAction = FileSearchModel::SelectionAction::open;
    model.finishSelectionAction();
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(waitUntil([&] {
        return s_server
                   ->xdotool(
                       {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^gnome-control-center bluetooth$")})
                   .trimmed()
                   .size()
               > 0;
    }));

    // GNOME has no page for the Mac's backups: the row is not offered.
    model.setQuery(QStringLiteral("时间机器"));
    EXPECT_FALSE(featureTitles().contains(QStringLiteral("时间机器")));
    // Without the control centre no settings row is offered, from the next time the panel shows.
    env.set("PATH", QFile::encodeName(temp.path() + QStringLiteral("/empty")));
    model.setIsShown(false);
    model.setIsShown(true);
    model.setQuery(QStringLiteral("蓝牙"));
    EXPECT_TRUE(featureTitles().isEmpty()) << featureTitles().join(QLatin1Char(',')).toStdString();
}

// The system monitor's row is the monitor installed in the test's own data folder, by the name its
// desktop entry gives it, and opens it; with none installed it is not offered.
TEST_F(FileSearchOnLinuxDesktop, TheSystemMonitorRowIsTheInstalledMonitorByItsOwnName)
{
    const QString data = temp.path() + QStringLiteral("/data");
    env.set("XDG_DATA_DIRS", QFile::encodeName(data));
    env.set("DISPLAY", s_server->display().toUtf8());
    bool chinese = true;
    const auto offered = [&](bool installed) {
        SimHost::Options options = hostOptions(mountInfo);
        options.desktopPlaces = LinuxDesktopPlaces::fromEnvironment();
        Installed host(std::make_unique<ProgramHost>(std::move(options), m_desktop));
        chinese = AppLanguage::uiLocale().language() == QLocale::Chinese;
        FakeFileIndex names;
        FakeContentIndex contents;
        MemoryUserDefaults defaults;
        FileSearchModel model(names, contents, &defaults);
        model.setIsShown(true);
        model.setQuery(QStringLiteral("谁在占内存"));
        std::optional<SystemFeature> monitor;
        for (const LauncherRow& row : model.rows())
            if (const SystemFeature* feature = row.featureValue())
                if (feature->destination() == SystemFeature::Destination::utility(QStringLiteral("Activity Monitor")))
                    monitor = *feature;
        EXPECT_EQ(monitor.has_value(), installed);
        if (!monitor) return QString();
        EXPECT_TRUE(openSystemFeature(*monitor));
        return monitor->shownTitle();
    };
    EXPECT_EQ(offered(false), QString());

    makeFile(data + QStringLiteral("/applications/xfce4-taskmanager.desktop"),
             "[Desktop Entry]\nType=Application\nName=Task Manager\nName[zh_CN]=任务管理器\n"
             "Exec=xterm -T tovrane-test-taskmanager\nCategories=System;Monitor;GTK;\n");
    const QString shown = offered(true);
    EXPECT_EQ(shown, chinese ? QStringLiteral("任务管理器") : QStringLiteral("Task Manager"));
    EXPECT_TRUE(waitUntil([&] {
        return !s_server
                    ->xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^tovrane-test-taskmanager$")})
                    .trimmed()
                    .isEmpty();
    }));
}
