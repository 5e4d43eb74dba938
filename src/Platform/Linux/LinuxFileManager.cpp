#include "Platform/Linux/LinuxFileManager.h"

#include "Platform/Linux/DesktopEntries.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// The FAT attribute byte's hidden bit.
constexpr quint32 fatHiddenAttribute = 0x02;
// Desktop entries are a few kilobytes; a larger file is not read for its name.
constexpr qint64 maxDesktopEntryBytes = 1 << 20;

struct UserRecord {
    QString name;
    QString home;
};

UserRecord currentUserRecord()
{
    UserRecord record;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    int status = 0;
    while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // The home folder is $HOME when it names an absolute path, as the shell, Qt and GLib take it
    // (a user or a test that points HOME elsewhere expects every program to follow); the password
    // file's entry otherwise.
    const QString environmentHome = qEnvironmentVariable("HOME");
    if (environmentHome.startsWith(QLatin1Char('/'))) record.home = environmentHome;
    if (status == 0 && found) {
        record.name = QFile::decodeName(found->pw_name);
        if (record.home.isEmpty() && found->pw_dir && found->pw_dir[0] == '/') record.home = QFile::decodeName(found->pw_dir);
    }
    if (record.home.isEmpty()) record.home = QStringLiteral("/");
    if (record.name.isEmpty()) record.name = qEnvironmentVariable("USER");
    record.home = QDir::cleanPath(record.home);
    return record;
}

// The file systems whose files carry a hidden flag.
bool hidesFiles(const struct statfs& info) { return info.f_type == MSDOS_SUPER_MAGIC; }

// An XDG base folder: the variable when it names an absolute path, else its place in the home
// folder (the XDG base directory rules ignore relative values).
QString baseFolder(const char* variable, const QString& home, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.startsWith(QLatin1Char('/'))) return QDir::cleanPath(value);
    return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

bool isFatFileSystem(const QByteArray& native)
{
    struct statfs info { };
    return ::statfs(native.constData(), &info) == 0 && hidesFiles(info);
}

}  // namespace

LinuxFileManager::LinuxFileManager(Layout layout) : LayoutFileManager(std::move(layout)) { }

LinuxFileManager::Layout LinuxFileManager::environmentLayout()
{
    const UserRecord user = currentUserRecord();
    Layout layout;
    layout.home = user.home;
    // Where udisks mounts the volumes that this user plugs in. Whatever else is mounted (under /mnt,
    // /media or anywhere) is no external drive: the user may add it as a location.
    if (!user.name.isEmpty() && !user.name.contains(QLatin1Char('/')))
        layout.volumeFolders << QStringLiteral("/run/media/") + user.name << QStringLiteral("/media/") + user.name;
    const QStringList dataFolders = DesktopEntries::fromEnvironment().dataFolders();
    for (const QString& data : dataFolders) {
        const QString folder = QDir::cleanPath(data + QStringLiteral("/applications"));
        if (layout.applicationFolders.contains(folder) || layout.laterApplicationFolders.contains(folder)) continue;
        (QFileInfo(folder).isDir() ? layout.applicationFolders : layout.laterApplicationFolders) << folder;
    }
    layout.locale = QLocale();
    const QString dataHome = baseFolder("XDG_DATA_HOME", user.home, QStringLiteral(".local/share"));
    const QString cacheHome = baseFolder("XDG_CACHE_HOME", user.home, QStringLiteral(".cache"));
    const QString configHome = baseFolder("XDG_CONFIG_HOME", user.home, QStringLiteral(".config"));
    const QString own = QStringLiteral("/Tovrane");
    layout.privateFolders = {dataHome, cacheHome, dataHome + own, cacheHome + own, configHome + own};
    layout.trashFolders = {dataHome + QStringLiteral("/Trash")};
    return layout;
}

QStringList LinuxFileManager::applicationFolders() const
{
    takeInMadeApplicationFolders();
    return LayoutFileManager::applicationFolders();
}

bool LinuxFileManager::isInApplicationFolder(const QString& folder) const
{
    return std::as_const(m_layout).withLock(
        [&](const Layout& l) { return liesInAny(folder, l.applicationFolders) || liesInAny(folder, l.laterApplicationFolders); });
}

void LinuxFileManager::takeInMadeApplicationFolders() const
{
    // Usually none is missing, or one (/usr/local/share/applications): one look each.
    const QStringList later = std::as_const(m_layout).withLock([](const Layout& l) { return l.laterApplicationFolders; });
    QStringList made;
    for (const QString& folder : later) {
        struct stat status { };
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode)) made << folder;
    }
    if (made.isEmpty()) return;
    m_layout.withLock([&](Layout& l) {
        for (const QString& folder : made)
            if (l.laterApplicationFolders.removeOne(folder)) l.applicationFolders << folder;
    });
}

bool LinuxFileManager::mayHideFiles(const QString& folder) const { return isFatFileSystem(QFile::encodeName(folder)); }

bool LinuxFileManager::mayHideFilesInOpenFolder(const QString& folder, int folderDescriptor) const
{
    struct statfs info { };
    if (::fstatfs(folderDescriptor, &info) != 0) return mayHideFiles(folder);
    return hidesFiles(info);
}

bool LinuxFileManager::isHidden(const QString& path) const
{
    const QByteArray native = QFile::encodeName(path);
    if (!isFatFileSystem(native)) return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    quint32 attributes = 0;
    const bool read = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
    ::close(fd);
    return read && (attributes & fatHiddenAttribute) != 0;
}

QString LinuxFileManager::displayName(const QString& path) const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    if (!name.endsWith(QLatin1String(".desktop")) || slash < 0) return name;
    const QString folder = path.left(slash);
    const Layout layout = m_layout.read();
    for (const QString& applications : layout.applicationFolders) {
        if (folder != applications && !folder.startsWith(applications + QLatin1Char('/'))) continue;
        // Only a regular file of a sensible size is read (never a pipe that would block).
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > maxDesktopEntryBytes) return name;
        return DesktopEntries::displayName(path, layout.locale);
    }
    return name;
}
