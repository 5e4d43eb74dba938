// The file manager facility (this machine's and the simulated one) and the volume paths over it.

#include "FileSearch/Index/VolumePaths.h"
#include "FileSearchFixtures.h"
#include "Platform/FileManager.h"
#include "Platform/Host.h"
#include "Platform/Linux/LinuxFileManager.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileSearchFixtures;

namespace {

// Sets an environment variable for the test's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(FileManager, ThisMachinesLayoutComesFromTheUserRecordAndTheDataFolders)
{
    TempFolder tmp;
    makeFolder(tmp.file(QStringLiteral("home-data/applications")));
    makeFolder(tmp.file(QStringLiteral("system-data/applications")));
    makeFolder(tmp.file(QStringLiteral("no-applications")));
    const ScopedVariable home("XDG_DATA_HOME", QFile::encodeName(tmp.file(QStringLiteral("home-data"))));
    const ScopedVariable dirs("XDG_DATA_DIRS", QFile::encodeName(tmp.file(QStringLiteral("no-applications")) + QLatin1Char(':')
                                                                 + tmp.file(QStringLiteral("missing")) + QLatin1Char(':')
                                                                 + tmp.file(QStringLiteral("system-data"))));
    // A relative base folder is ignored, as the XDG base directory rules say.
    const ScopedVariable cache("XDG_CACHE_HOME", "relative/cache");
    const ScopedVariable config("XDG_CONFIG_HOME", QFile::encodeName(tmp.file(QStringLiteral("config/"))));
    const LinuxFileManager files(LinuxFileManager::environmentLayout());

    const QString data = tmp.file(QStringLiteral("home-data"));
    const QString cacheHome = files.homeDirectory() + QStringLiteral("/.cache");
    EXPECT_EQ(files.privateFolders(),
              QStringList({data, cacheHome, data + QStringLiteral("/Tovrane"), cacheHome + QStringLiteral("/Tovrane"),
                           tmp.file(QStringLiteral("config/Tovrane"))}));
    EXPECT_EQ(files.trashFolders(), QStringList({data + QStringLiteral("/Trash")}));
    EXPECT_EQ(files.applicationFolders(), QStringList({tmp.file(QStringLiteral("home-data/applications")),
                                                       tmp.file(QStringLiteral("system-data/applications"))}));
    // An applications folder made while the program runs counts from then on: its entries are
    // shown by their names, and a folder read inside it lies in an application folder.
    makeFile(tmp.file(QStringLiteral("missing/applications/calc.desktop")),
             "[Desktop Entry]\nType=Application\nName=Calculator\n");
    makeFolder(tmp.file(QStringLiteral("missing/applications/kde")));
    makeFolder(tmp.file(QStringLiteral("missing/applications-old")));
    EXPECT_TRUE(files.isInApplicationFolder(tmp.file(QStringLiteral("missing/applications/kde"))));
    EXPECT_TRUE(files.isInApplicationFolder(tmp.file(QStringLiteral("missing/applications"))));
    EXPECT_TRUE(files.isInApplicationFolder(tmp.file(QStringLiteral("system-data/applications"))));
    EXPECT_FALSE(files.isInApplicationFolder(tmp.file(QStringLiteral("missing/applications-old"))));
    EXPECT_FALSE(files.isInApplicationFolder(tmp.file(QStringLiteral("missing"))));
    EXPECT_EQ(files.applicationFolders(), QStringList({tmp.file(QStringLiteral("home-data/applications")),
                                                       tmp.file(QStringLiteral("system-data/applications")),
                                                       tmp.file(QStringLiteral("missing/applications"))}));
    EXPECT_EQ(files.displayName(tmp.file(QStringLiteral("missing/applications/calc.desktop"))), QStringLiteral("Calculator"));
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QString name = QFile::decodeName(user->pw_name);
    EXPECT_EQ(files.volumeFolders(), QStringList({QStringLiteral("/run/media/") + name, QStringLiteral("/media/") + name}));
}

// The home folder is $HOME when that is an absolute path, else the password file's entry.
TEST(FileManager, TheHomeFolderFollowsHomeWhenItIsAnAbsolutePath)
{
    TempFolder tmp;
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QString fromPasswordFile = QDir::cleanPath(QFile::decodeName(user->pw_dir));
    const std::pair<QByteArray, QString> cases[] = {
        {QFile::encodeName(tmp.path()) + "/", tmp.path()},
        {"", fromPasswordFile},
        {"relative/home", fromPasswordFile},
    };
    for (const auto& [home, expected] : cases) {
        const ScopedVariable variable("HOME", home);
        EXPECT_EQ(LinuxFileManager(LinuxFileManager::environmentLayout()).homeDirectory(), expected) << home.constData();
    }
}

TEST(FileManager, PackagesAreApplicationBundles)
{
    TempFolder tmp;
    makeBundle(tmp.file(QStringLiteral("Tool.app")));
    makeFolder(tmp.file(QStringLiteral("Empty.app")));
    makeFolder(tmp.file(QStringLiteral("Tool/Contents")));
    makeFile(tmp.file(QStringLiteral("File.app")));
    makeFolder(tmp.file(QStringLiteral("Odd.app")));
    makeFile(tmp.file(QStringLiteral("Odd.app/Contents")));
    makeLink(tmp.file(QStringLiteral("Tool.app")), tmp.file(QStringLiteral("Link.app")));
    const LinuxFileManager files({});
    const std::pair<const char*, bool> cases[] = {
        {"Tool.app", true}, {"Empty.app", false}, {"Tool", false},        {"File.app", false},
        {"Odd.app", false}, {"Link.app", false},  {"Missing.app", false},
    };
    for (const auto& [name, package] : cases) EXPECT_EQ(files.isPackage(tmp.file(QString::fromUtf8(name))), package) << name;

    // Only FAT file systems carry a hidden flag here.
    EXPECT_FALSE(files.mayHideFiles(tmp.path()));
    EXPECT_FALSE(files.isHidden(tmp.file(QStringLiteral("Tool.app"))));
    // The same asked of the open folder, and of a descriptor that is no folder (answered by path).
    const int folder = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(files.mayHideFilesInOpenFolder(tmp.path(), folder));
    ::close(folder);
    EXPECT_FALSE(files.mayHideFilesInOpenFolder(tmp.path(), -1));
}

TEST(FileManager, DesktopEntriesInApplicationFoldersShowTheirNames)
{
    TempFolder tmp;
    const QString apps = tmp.file(QStringLiteral("applications"));
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Calculator\nName[zh_CN]=计算器\n";
    makeFile(apps + QStringLiteral("/calc.desktop"), entry);
    makeFile(apps + QStringLiteral("/kde/calc.desktop"), entry);
    makeFile(apps + QStringLiteral("/broken.desktop"), "not an entry");
    makeFile(apps + QStringLiteral("/huge.desktop"), entry + QByteArray(2 << 20, '#'));
    makeFile(tmp.file(QStringLiteral("calc.desktop")), entry);
    // A pipe would block whoever opens it for reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(apps + QStringLiteral("/pipe.desktop")).constData(), 0600), 0);
    const LinuxFileManager files({QString(), {}, {apps}, QLocale(QLocale::Chinese, QLocale::China), {}, {}});

    const std::pair<QString, QString> cases[] = {
        {apps + QStringLiteral("/calc.desktop"), QStringLiteral("计算器")},
        {apps + QStringLiteral("/kde/calc.desktop"), QStringLiteral("计算器")},
        {apps + QStringLiteral("/broken.desktop"), QStringLiteral("broken.desktop")},
        {apps + QStringLiteral("/huge.desktop"), QStringLiteral("huge.desktop")},
        {apps + QStringLiteral("/pipe.desktop"), QStringLiteral("pipe.desktop")},
        {tmp.file(QStringLiteral("calc.desktop")), QStringLiteral("calc.desktop")},
        {tmp.file(QStringLiteral("文档")), QStringLiteral("文档")},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(files.displayName(path), shown) << path.toStdString();
    EXPECT_EQ(LinuxFileManager({QString(), {}, {apps}, QLocale(QLocale::English), {}, {}})
                  .displayName(apps + QStringLiteral("/calc.desktop")),
              QStringLiteral("Calculator"));
}

TEST(FileManager, TheSimulatedOneIsTheSameOverAScriptedLayout)
{
    SimHost::Scope host;
    TempFolder tmp;
    SimFileManager& sim = host->simFileManager();
    FileManager& files = Host::current().fileManager();
    EXPECT_EQ(&files, static_cast<FileManager*>(&sim));
    EXPECT_TRUE(files.volumeFolders().isEmpty());
    sim.setHomeDirectory(tmp.path());
    sim.setVolumeFolders({tmp.file(QStringLiteral("media"))});
    sim.setDisplayName(tmp.file(QStringLiteral("Documents")), QStringLiteral("文稿"));
    makeBundle(tmp.file(QStringLiteral("Tool.app")));
    EXPECT_EQ(files.homeDirectory(), tmp.path());
    EXPECT_EQ(files.volumeFolders(), QStringList{tmp.file(QStringLiteral("media"))});
    EXPECT_EQ(files.displayName(tmp.file(QStringLiteral("Documents"))), QStringLiteral("文稿"));
    EXPECT_EQ(files.displayName(tmp.file(QStringLiteral("Music"))), QStringLiteral("Music"));
    EXPECT_TRUE(files.isPackage(tmp.file(QStringLiteral("Tool.app"))));
    sim.setDisplayName(tmp.file(QStringLiteral("Documents")), QString());
    EXPECT_EQ(files.displayName(tmp.file(QStringLiteral("Documents"))), QStringLiteral("Documents"));
}

TEST(VolumePaths, VolumesLieStrictlyBelowTheVolumeFolders)
{
    const QStringList folders{QStringLiteral("/run/media/u"), QStringLiteral("/media/u"), QStringLiteral("/media"),
                              QStringLiteral("/mnt")};
    struct Case {
        const char* path;
        bool onVolume;
        bool root;
    };
    const Case cases[] = {
        {"/media", false, false},     {"/media/u", false, false},       {"/media/u/DISK", true, true},
        {"/media/DISK", true, true},  {"/media/u/DISK/a", true, false}, {"/media/u/DISK/a/b", true, false},
        {"/mnt", false, false},       {"/mnt/usb", true, true},         {"/mediax/DISK", false, false},
        {"/run/media", false, false}, {"/run/media/u/D", true, true},   {"/home/u/media/DISK", false, false},
        {"/", false, false},          {"/Volumes/DISK", false, false},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(VolumePaths::isOnVolume(path, folders), c.onVolume) << c.path;
        EXPECT_EQ(VolumePaths::isVolumeRoot(path, folders), c.root) << c.path;
    }

    SimHost::Scope host;
    host->simFileManager().setVolumeFolders({QStringLiteral("/tmp/vols")});
    EXPECT_TRUE(VolumePaths::isVolumeRoot(QStringLiteral("/tmp/vols/X")));
    EXPECT_TRUE(VolumePaths::isOnVolume(QStringLiteral("/tmp/vols/X/y")));
    EXPECT_FALSE(VolumePaths::isOnVolume(QStringLiteral("/media/u/X")));
}

}  // namespace
