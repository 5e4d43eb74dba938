// The one-folder reader and the directory stamp, on real folders.

#include "Base/SerialQueue.h"
#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearchFixtures.h"
#include "Platform/Linux/LinuxFileManager.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileSearchFixtures;

namespace {

class FileSearchDirectoryTest : public testing::Test {
protected:
    SimHost::Scope host;
    TempFolder tmp;

    QString at(const QString& relative) const { return tmp.path() + QLatin1Char('/') + relative; }

    FileSearchDirectory readOK(const QString& path, bool stamp = false)
    {
        auto read = FileSearchDirectory::read(path, stamp, {});
        EXPECT_TRUE(read.has_value()) << path.toStdString();
        return read.value_or(FileSearchDirectory{});
    }
};

TEST_F(FileSearchDirectoryTest, ReadingTheRootGivesSingleSlashChildPaths)
{
    const FileSearchDirectory root = readOK(QStringLiteral("/"));
    ASSERT_FALSE(root.subfolders.isEmpty());
    for (const QString& child : root.subfolders) {
        EXPECT_TRUE(child.startsWith(QLatin1Char('/')));
        EXPECT_FALSE(child.startsWith(QStringLiteral("//"))) << child.toStdString();
        EXPECT_TRUE(root.entries.indexOfName(child.mid(1), FolderEntries::scanned).has_value()) << child.toStdString();
    }
}

TEST_F(FileSearchDirectoryTest, WhatCannotBeListedIsAbsentAndAnEmptyFolderIsEmpty)
{
    makeFolder(at(QStringLiteral("empty")));
    makeFile(at(QStringLiteral("file")));
    makeLink(at(QStringLiteral("empty")), at(QStringLiteral("link")));

    const FileSearchDirectory empty = readOK(at(QStringLiteral("empty")));
    EXPECT_EQ(empty.entries.count, 0);
    EXPECT_TRUE(empty.entries.items.isEmpty());
    EXPECT_TRUE(empty.subfolders.isEmpty());
    EXPECT_FALSE(FileSearchDirectory::read(at(QStringLiteral("missing")), false, {}));
    EXPECT_FALSE(FileSearchDirectory::read(at(QStringLiteral("file")), false, {}));
    // A symbolic link in the folder's place is never followed: a folder swapped for a link
    // between the listing of its parent and its own read lists nothing.
    EXPECT_FALSE(FileSearchDirectory::read(at(QStringLiteral("link")), false, {}));
}

TEST_F(FileSearchDirectoryTest, EntriesGetTheFlagsOfWhatTheyAre)
{
    const QString f = at(QStringLiteral("work"));
    for (const char* name : {".DS_Store", "._x", ".localized", "a.txt", "notes", "Icon.desktop"})
        makeFile(f + QLatin1Char('/') + QLatin1String(name));
    for (const char* name :
         {".git", ".config", "node_modules", "Library", "src", "Plain.app", ".gradle/caches", "other/caches", ".Trashes"})
        makeFolder(f + QLatin1Char('/') + QLatin1String(name));
    makeBundle(f + QStringLiteral("/Tool.app"));
    makeLink(f + QStringLiteral("/src"), f + QStringLiteral("/to-folder"));
    makeLink(f + QStringLiteral("/a.txt"), f + QStringLiteral("/to-file"));
    makeLink(f + QStringLiteral("/nowhere"), f + QStringLiteral("/dangling"));

    const FileSearchDirectory read = readOK(f);
    const std::map<QString, int> expected{
        {QStringLiteral(".config"), 17},     {QStringLiteral(".git"), 1},     {QStringLiteral(".gradle"), 17},
        {QStringLiteral("Icon.desktop"), 0}, {QStringLiteral("Library"), 17}, {QStringLiteral("Plain.app"), 17},
        {QStringLiteral("Tool.app"), 3},     {QStringLiteral("a.txt"), 0},    {QStringLiteral("dangling"), 0},
        {QStringLiteral("node_modules"), 1}, {QStringLiteral("notes"), 0},    {QStringLiteral("other"), 17},
        {QStringLiteral("src"), 17},         {QStringLiteral("to-file"), 0},  {QStringLiteral("to-folder"), 1},
    };
    EXPECT_EQ(flagsByName(read.entries), expected);
    EXPECT_EQ(read.entries.count, qsizetype(expected.size()));
    QStringList subfolders = read.subfolders;
    subfolders.sort();
    EXPECT_EQ(subfolders,
              QStringList({f + QStringLiteral("/.config"), f + QStringLiteral("/.gradle"), f + QStringLiteral("/Library"),
                           f + QStringLiteral("/Plain.app"), f + QStringLiteral("/other"), f + QStringLiteral("/src")}));

    // Tool caches are kept by name only inside their tool's folder.
    EXPECT_EQ(flagsByName(readOK(f + QStringLiteral("/.gradle")).entries).at(QStringLiteral("caches")), 1);
    EXPECT_EQ(flagsByName(readOK(f + QStringLiteral("/other")).entries).at(QStringLiteral("caches")), 17);
}

TEST_F(FileSearchDirectoryTest, TheHomeFolderKeepsLibraryByNameAndShowsTranslatedNames)
{
    const QString home = at(QStringLiteral("home"));
    for (const char* name : {"Library", "Documents", "Music", "Projects"})
        makeFolder(home + QLatin1Char('/') + QLatin1String(name));
    makeBundle(home + QStringLiteral("/Safari.app"));
    makeFile(home + QStringLiteral("/Documents.txt"));
    SimFileManager& files = host->simFileManager();
    files.setHomeDirectory(home);
    files.setDisplayName(home + QStringLiteral("/Documents"), QStringLiteral("文稿"));
    files.setDisplayName(home + QStringLiteral("/Safari.app"), QStringLiteral("Safari"));  // only drops ".app"
    files.setDisplayName(home + QStringLiteral("/Documents.txt"), QStringLiteral("文件"));  // files have none

    const FileSearchDirectory read = readOK(home);
    const std::map<QString, int> flags = flagsByName(read.entries);
    EXPECT_EQ(flags.at(QStringLiteral("Library")), 1);
    EXPECT_EQ(flags.at(QStringLiteral("Safari.app")), 3);
    EXPECT_EQ(flags.at(QStringLiteral("Music")), 17);
    EXPECT_EQ(flags.at(QStringLiteral("Documents.txt")), 0);
    EXPECT_FALSE(flags.contains(QStringLiteral("文件")));
    EXPECT_EQ(read.entries.count, 6);
    EXPECT_EQ(read.entries.items.size(), 7);
    const auto records = FileSearchFixtures::records(read.entries);
    const auto documents = std::find(records.begin(), records.end(), std::pair(QStringLiteral("Documents"), 21));
    ASSERT_NE(documents, records.end());
    ASSERT_NE(documents + 1, records.end());
    EXPECT_EQ(documents[1], std::pair(QStringLiteral("文稿"), 8));
    EXPECT_TRUE(read.subfolders.contains(home + QStringLiteral("/Documents")));
    EXPECT_FALSE(read.subfolders.contains(home + QStringLiteral("/Library")));

    // Library elsewhere is an ordinary folder.
    EXPECT_EQ(flagsByName(readOK(tmp.path()).entries).at(QStringLiteral("home")), 17);
}

// A Linux layout: the data and cache homes and the program's own folders are private, the Trash
// lies in the data home, and other volumes keep a ".Trash-<uid>" at their top.
TEST_F(FileSearchDirectoryTest, PrivateFoldersAreKeptByNameAndTrashFoldersAreNeverListed)
{
    const QString home = at(QStringLiteral("home"));
    const QString data = home + QStringLiteral("/.local/share");
    const QString volumes = at(QStringLiteral("media"));
    SimFileManager& files = host->simFileManager();
    files.setHomeDirectory(home);
    files.setVolumeFolders({volumes});
    SimFileManager::Layout layout = files.layout();
    layout.privateFolders = {data, home + QStringLiteral("/.cache"), data + QStringLiteral("/Tovrane"),
                             home + QStringLiteral("/.config/Tovrane")};
    layout.trashFolders = {data + QStringLiteral("/Trash")};
    files.setLayout(layout);
    for (const char* name :
         {".local/share/Trash/files", ".local/share/Tovrane/Clipboard", ".local/share/fonts", ".config/Tovrane", ".config/editor",
          "Library", "Work/.Trash-1000/files", "Work/.Trash-x", "Work/.Trash-"})
        makeFolder(home + QLatin1Char('/') + QLatin1String(name));
    for (const char* name : {"media/DISK/.Trash-1000/files", "media/DISK/.Trash/files", "media/DISK/Photos"})
        makeFolder(at(QString::fromUtf8(name)));

    struct Case {
        QString folder;
        std::map<QString, int> flags;
    };
    const Case cases[] = {
        // Kept by name where they lie, not read; a folder named Library is the user's own on Linux.
        {home + QStringLiteral("/.local"), {{QStringLiteral("share"), 1}}},
        {home + QStringLiteral("/.config"), {{QStringLiteral("Tovrane"), 1}, {QStringLiteral("editor"), 17}}},
        // Read as a location of its own, the data home still hides the Trash and the program's data.
        {data, {{QStringLiteral("Tovrane"), 1}, {QStringLiteral("fonts"), 17}}},
        // A Trash folder of another user id's form is only left out when it is one.
        {home + QStringLiteral("/Work"), {{QStringLiteral(".Trash-x"), 17}, {QStringLiteral(".Trash-"), 17}}},
        // The drive read leaves out the per-user and the shared Trash of a volume.
        {volumes + QStringLiteral("/DISK"), {{QStringLiteral("Photos"), 17}}},
    };
    for (const Case& c : cases) {
        const FileSearchDirectory read = readOK(c.folder);
        EXPECT_EQ(flagsByName(read.entries), c.flags) << c.folder.toStdString();
        for (const auto& [name, flags] : c.flags)
            EXPECT_EQ(read.subfolders.contains(c.folder + QLatin1Char('/') + name), flags == 17) << name.toStdString();
    }
    EXPECT_EQ(flagsByName(readOK(home).entries).at(QStringLiteral("Library")), 17);

    const std::pair<const char*, bool> newFolders[] = {
        {".local/share", false},    {".local/share/Trash", false}, {".local/share/Tovrane", false},
        {".config/Tovrane", false}, {".config/editor", true},      {"Work/.Trash-1000", false},
        {"Library", true},
    };
    for (const auto& [name, readable] : newFolders)
        EXPECT_EQ(FileSearchDirectory::mayReadNewFolder(home + QLatin1Char('/') + QLatin1String(name)), readable) << name;
}

TEST_F(FileSearchDirectoryTest, ADesktopEntryIsFoundByTheNameTheDesktopShows)
{
    const QString apps = at(QStringLiteral("share/applications"));
    makeFile(apps + QStringLiteral("/org.example.calc.desktop"),
             "[Desktop Entry]\nType=Application\nName=Calculator\nName[zh_CN]=计算器\nExec=calc\n");
    makeFile(apps + QStringLiteral("/plain.desktop"), "[Desktop Entry]\nType=Application\nName=plain\n");
    makeFile(at(QStringLiteral("elsewhere/org.example.calc.desktop")),
             "[Desktop Entry]\nType=Application\nName=Calculator\nName[zh_CN]=计算器\n");
    // Desktop entries are the Linux file manager's: a world with it in place of the simulated one.
    SimHost::Options options;
    options.fileManager = std::make_unique<LinuxFileManager>(
        LinuxFileManager::Layout{tmp.path(), {}, {apps}, QLocale(QLocale::Chinese, QLocale::China), {}, {}});
    SimHost::Scope onLinux(std::move(options));

    const FileSearchDirectory read = readOK(apps);
    const auto records = FileSearchFixtures::records(read.entries);
    std::map<QString, int> flags(records.begin(), records.end());
    EXPECT_EQ(flags.at(QStringLiteral("plain.desktop")), 0);
    const auto calc = std::find(records.begin(), records.end(), std::pair(QStringLiteral("org.example.calc.desktop"), 4));
    ASSERT_NE(calc, records.end());
    ASSERT_NE(calc + 1, records.end());
    EXPECT_EQ(calc[1], std::pair(QStringLiteral("计算器"), 8));
    EXPECT_EQ(read.entries.count, 2);
    EXPECT_TRUE(read.entries.hasPronunciations);

    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(readOK(at(QStringLiteral("elsewhere"))).entries.items.size(), 1);
}

TEST_F(FileSearchDirectoryTest, DrivesLeaveOutWhatWindowsKeepsThere)
{
    const QString volumes = at(QStringLiteral("media"));
    const QString disk = volumes + QStringLiteral("/DISK");
    host->simFileManager().setVolumeFolders({volumes});
    for (const char* name : {"$RECYCLE.BIN", "System Volume Information", "Windows", "AppData", "Program Files", "Photos",
                             "Sub/Windows", "Sub/AppData", "Sub/.git", "Sub/Lib.app"})
        makeFolder(disk + QLatin1Char('/') + QLatin1String(name));
    makeBundle(disk + QStringLiteral("/Sub/Tool.app"));
    for (const char* name : {"Thumbs.db", "NTUSER.DAT", "ntuser.dat.LOG1", "~$report.docx", "$file", "desktop.INI", "keep.txt",
                             "Sub/$file", "Sub/THUMBS.DB", "Sub/pagefile.sys", "Sub/._x"})
        makeFile(disk + QLatin1Char('/') + QLatin1String(name));
    makeLink(disk + QStringLiteral("/Photos"), disk + QStringLiteral("/Sub/link"));

    // read() takes the drive read for every path on a volume.
    const FileSearchDirectory root = readOK(disk);
    EXPECT_EQ(
        flagsByName(root.entries),
        (std::map<QString, int>{{QStringLiteral("Photos"), 17}, {QStringLiteral("Sub"), 17}, {QStringLiteral("keep.txt"), 0}}));
    const FileSearchDirectory sub = readOK(disk + QStringLiteral("/Sub"));
    EXPECT_EQ(flagsByName(sub.entries), (std::map<QString, int>{{QStringLiteral("$file"), 0},
                                                                {QStringLiteral(".git"), 1},
                                                                {QStringLiteral("Lib.app"), 17},
                                                                {QStringLiteral("Tool.app"), 3},
                                                                {QStringLiteral("Windows"), 17},
                                                                {QStringLiteral("link"), 0}}));
    EXPECT_TRUE(sub.subfolders.contains(disk + QStringLiteral("/Sub/Windows")));

    // The volume folder itself is not on a volume: read as any folder.
    EXPECT_EQ(flagsByName(readOK(volumes).entries).at(QStringLiteral("DISK")), 17);

    for (const auto& [name, kept] : std::vector<std::pair<const char*, bool>>{{"$x", false},
                                                                              {"~$x", false},
                                                                              {"Thumbs.db", false},
                                                                              {"NtUser.Dat.log", false},
                                                                              {"bootmgr", false},
                                                                              {"x.txt", true},
                                                                              {"thumbs.db.txt", true}}) {
        EXPECT_EQ(FileSearchDirectory::includesDriveFile(QString::fromUtf8(name), disk), kept) << name;
    }
    EXPECT_TRUE(FileSearchDirectory::includesDriveFile(QStringLiteral("$x"), disk + QStringLiteral("/Sub")));
}

TEST_F(FileSearchDirectoryTest, ADriveReadHandsBackTheSameTableWhileNothingChanged)
{
    const QString volumes = at(QStringLiteral("media"));
    const QString folder = volumes + QStringLiteral("/DISK/docs");
    host->simFileManager().setVolumeFolders({volumes});
    for (const char* name : {"a.txt", "b.txt", "报告.pdf"}) makeFile(folder + QLatin1Char('/') + QLatin1String(name));
    makeFolder(folder + QStringLiteral("/sub"));

    const FolderEntries first = readOK(folder, true).entries;
    const auto again = FileSearchDirectory::readDrive(folder, first, true, {});
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->entries.sharesStorageWith(first));
    EXPECT_EQ(again->entries.directoryFingerprint, DirectoryStamp::at(folder)->fingerprint());
    EXPECT_EQ(again->subfolders, QStringList{folder + QStringLiteral("/sub")});
    // A table kept without the stamp's hash (as a drive's snapshot gives it) is given as it is,
    // with the hash: no copy of its names.
    const FolderEntries unstamped = FileSearchDirectory::readDrive(folder, std::nullopt, false, {})->entries;
    ASSERT_EQ(unstamped.directoryFingerprint, 0u);
    const auto stamped = FileSearchDirectory::readDrive(folder, unstamped, true, {});
    ASSERT_TRUE(stamped);
    EXPECT_TRUE(stamped->entries.sharesStorageWith(unstamped));
    EXPECT_EQ(stamped->entries.directoryFingerprint, DirectoryStamp::at(folder)->fingerprint());

    // The same names in another order, or with another flag, are listed afresh.
    FolderEntries reordered;
    for (qsizetype i = first.items.size(); i-- > 0;) {
        reordered.items.append(reordered.store(first.name(first.items[i]), first.items[i].flags));
        ++reordered.count;
    }
    FolderEntries reflagged = first;
    reflagged.items[0].flags ^= FolderEntries::folder;
    for (const FolderEntries& previous : {reordered, reflagged}) {
        const auto fresh = FileSearchDirectory::readDrive(folder, previous, false, {});
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(fresh->entries.sharesStorageWith(previous));
        EXPECT_EQ(fresh->entries, first);
    }

    // A renamed, added or removed entry.
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes{
        {"renamed", [&] { QFile::rename(folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/A.txt")); }},
        {"added", [&] { makeFile(folder + QStringLiteral("/c.txt")); }},
        {"removed", [&] { QFile::remove(folder + QStringLiteral("/b.txt")); }},
    };
    FolderEntries previous = first;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        const auto fresh = FileSearchDirectory::readDrive(folder, previous, false, {});
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(fresh->entries.sharesStorageWith(previous));
        EXPECT_EQ(fresh->entries, readOK(folder).entries);
        previous = fresh->entries;
    }
}

TEST_F(FileSearchDirectoryTest, CancellationIsAskedOncePer256Entries)
{
    const QString volumes = at(QStringLiteral("media"));
    host->simFileManager().setVolumeFolders({volumes});
    const QString local = at(QStringLiteral("many"));
    const QString drive = volumes + QStringLiteral("/DISK/many");
    for (const QString& folder : {local, drive}) {
        makeFolder(folder);
        for (int i = 0; i < 600; ++i) makeFile(folder + QStringLiteral("/f%1").arg(i));
    }
    makeFolder(at(QStringLiteral("few")));
    for (int i = 0; i < 255; ++i) makeFile(at(QStringLiteral("few/f%1").arg(i)));

    // 600 entries (602 with "." and ".." on a drive): asked at 0, 256 and 512.
    for (const QString& folder : {local, drive, at(QStringLiteral("few"))}) {
        SCOPED_TRACE(folder.toStdString());
        int calls = 0;
        const auto read = FileSearchDirectory::read(folder, false, [&] {
            ++calls;
            return false;
        });
        ASSERT_TRUE(read);
        EXPECT_EQ(calls, folder.endsWith(QStringLiteral("few")) ? 1 : 3);

        calls = 0;
        const auto cancelled = FileSearchDirectory::read(folder, false, [&] { return ++calls == 3; });
        EXPECT_EQ(cancelled.has_value(), folder.endsWith(QStringLiteral("few")));
    }

    // A drive read against a previous table that no longer matches asks again before listing afresh.
    const FolderEntries previous = readOK(drive).entries;
    makeFile(drive + QStringLiteral("/new"));
    int calls = 0;
    EXPECT_FALSE(FileSearchDirectory::readDrive(drive, previous, false, [&] { return ++calls > 1; }));
}

TEST_F(FileSearchDirectoryTest, SingleChangedFilesAreCheckedAgainstTheTable)
{
    const QString folder = at(QStringLiteral("docs"));
    for (const char* name : {"kept.txt", "deleted.txt", "renamed.txt"}) makeFile(folder + QLatin1Char('/') + QLatin1String(name));
    makeFolder(folder + QStringLiteral("/sub"));
    makeLink(folder + QStringLiteral("/kept.txt"), folder + QStringLiteral("/link"));
    const FolderEntries table = readOK(folder).entries;
    QFile::remove(folder + QStringLiteral("/deleted.txt"));
    QFile::rename(folder + QStringLiteral("/renamed.txt"), folder + QStringLiteral("/Renamed.txt"));
    makeFile(folder + QStringLiteral("/new.txt"));

    const std::pair<const char*, bool> cases[] = {
        {"kept.txt", true},     {"deleted.txt", false},  // gone from the disk, still in the table
        {"never.txt", true},  // gone from both
        {"renamed.txt", false},  // only its case changed: the old name is still in the table
        {"Renamed.txt", false},  // on disk, not in the table
        {"new.txt", false},     {"sub", false},  // a folder
        {"link", false},  // a symbolic link
    };
    for (const auto& [name, matches] : cases) {
        const QString n = QString::fromUtf8(name);
        EXPECT_EQ(FileSearchDirectory::matchesDriveFile(folder + QLatin1Char('/') + n, n, table), matches) << name;
    }
    // A path whose folder went away reads as a file that does not exist.
    EXPECT_TRUE(FileSearchDirectory::matchesDriveFile(folder + QStringLiteral("/kept.txt/x"), QStringLiteral("x"), table));
}

TEST_F(FileSearchDirectoryTest, NamesThatAreNotUTF8AreStoredAndFoundByTheirBytes)
{
    const QString folder = at(QStringLiteral("bytes"));
    makeFolder(folder);
    const QByteArray raw("caf\xE9.txt");
    const QByteArray native = QFile::encodeName(folder) + '/' + raw;
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const FolderEntries table = readOK(folder).entries;
    ASSERT_EQ(table.items.size(), 1);
    EXPECT_EQ(table.name(table.items[0]), raw);
    EXPECT_EQ(table.indexOfName(QByteArrayView(raw)), 0);
    EXPECT_FALSE(table.indexOfName(QStringLiteral("café.txt")));
    // The temporary folder's removal goes through decoded names, which cannot name this file.
    ::unlink(native.constData());
}

TEST_F(FileSearchDirectoryTest, AnUnreadableFolderReadsAsAbsent)
{
    const QString folder = at(QStringLiteral("locked"));
    makeFolder(folder + QStringLiteral("/inside"));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const bool absent = asOrdinaryUser(
        [&] {
            if (::chmod(QFile::encodeName(folder).constData(), 0) != 0) return false;
            const bool ok = !FileSearchDirectory::read(folder, true, {}) && FileSearchDirectory::read(tmp.path(), false, {});
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            return ok;
        },
        {tmp.path(), folder});
    EXPECT_TRUE(absent);
}

TEST_F(FileSearchDirectoryTest, ReadingLeavesTheAccessTimeOfOwnFoldersAndStillReadsOthers)
{
    const QString mine = at(QStringLiteral("mine"));
    makeFile(mine + QStringLiteral("/a.txt"));
    const QByteArray native = QFile::encodeName(mine);
    // Two days back, before the folder's change: a listing that updated access times would move it.
    struct timespec times[2] = {{::time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    EXPECT_EQ(readOK(mine).entries.count, 1);
    struct stat after { };
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, times[0].tv_sec);

    // A folder of another owner, which the system does not let us read without touching its time.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const bool read = asOrdinaryUser(
        [&] {
            const auto listed = FileSearchDirectory::read(mine, true, {});
            return listed && listed->entries.count == 1;
        },
        {});
    EXPECT_TRUE(read);
}

TEST_F(FileSearchDirectoryTest, ANewFolderIsReadOnlyWhereAScanWouldReadIt)
{
    const QString volumes = at(QStringLiteral("media"));
    const QString home = at(QStringLiteral("home"));
    host->simFileManager().setVolumeFolders({volumes});
    host->simFileManager().setHomeDirectory(home);
    for (const char* name : {"work/src", "work/.git", "work/node_modules", "work/._x", "home/Library", "home/Music",
                             "work/Library", "work/.gradle/caches", "media/DISK/Windows", "media/DISK/$Tmp",
                             "media/DISK/Sub/Windows", "media/DISK/Sub/AppData", "media/DISK/AppData"})
        makeFolder(at(QString::fromUtf8(name)));
    makeBundle(at(QStringLiteral("work/Tool.app")));
    makeFile(at(QStringLiteral("work/file")));
    makeLink(at(QStringLiteral("work/src")), at(QStringLiteral("work/link")));

    const std::pair<const char*, bool> cases[] = {
        {"work/src", true},
        {"work/.git", false},
        {"work/node_modules", false},
        {"work/._x", false},
        {"home/Library", false},
        {"home/Music", true},
        {"work/Library", true},
        {"work/.gradle/caches", false},
        {"work/Tool.app", false},
        {"work/file", false},
        {"work/link", false},
        {"work/missing", false},
        {"media/DISK", true},
        {"media/DISK/Windows", false},
        {"media/DISK/$Tmp", false},
        {"media/DISK/AppData", false},
        {"media/DISK/Sub/Windows", true},
        {"media/DISK/Sub/AppData", false},
    };
    for (const auto& [name, readable] : cases)
        EXPECT_EQ(FileSearchDirectory::mayReadNewFolder(at(QString::fromUtf8(name))), readable) << name;
}

TEST(DirectoryStamp, ChangesWithTheFolderAndIsAbsentForLinksAndFiles)
{
    SimHost::Scope host;
    TempFolder tmp;
    const QString folder = tmp.file(QStringLiteral("f"));
    makeFolder(folder);
    makeFile(tmp.file(QStringLiteral("file")));
    makeLink(folder, tmp.file(QStringLiteral("link")));

    const QByteArray native = QFile::encodeName(folder);
    const timespec early[2] = {{0, UTIME_OMIT}, {1'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), early, 0), 0);
    const auto before = DirectoryStamp::at(folder);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->modifiedSeconds, 1'000'000);
    EXPECT_EQ(before->modifiedNanoseconds, 5);
    struct stat status { };
    ASSERT_EQ(::lstat(native.constData(), &status), 0);
    EXPECT_EQ(before->inode, std::uint64_t(status.st_ino));
    EXPECT_EQ(before->device, std::uint64_t(status.st_dev));
    EXPECT_EQ(DirectoryStamp::at(folder), before);
    EXPECT_FALSE(DirectoryStamp::at(tmp.file(QStringLiteral("link"))));
    EXPECT_FALSE(DirectoryStamp::at(tmp.file(QStringLiteral("file"))));
    EXPECT_FALSE(DirectoryStamp::at(tmp.file(QStringLiteral("missing"))));

    // A read with a stamp carries its hash; one without carries 0.
    EXPECT_EQ(FileSearchDirectory::read(folder, true, {})->entries.directoryFingerprint, before->fingerprint());
    EXPECT_EQ(FileSearchDirectory::read(folder, false, {})->entries.directoryFingerprint, 0u);

    // One nanosecond later is another stamp.
    const timespec later[2] = {{0, UTIME_OMIT}, {1'000'000, 6}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), later, 0), 0);
    const auto after = DirectoryStamp::at(folder);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    EXPECT_NE(after->fingerprint(), before->fingerprint());

    // Device numbers keep all 64 bits.
    DirectoryStamp high = *before;
    high.device = (std::uint64_t(1) << 40) | before->device;
    EXPECT_NE(high, *before);
    EXPECT_NE(qHash(high, 0), qHash(*before, 0));
}

}  // namespace
