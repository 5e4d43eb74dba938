#include "Platform/Sim/SimFileManager.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// A Mac keeps what is its own in the home folder's Library and the Trash in its ".Trash".
void placeHome(SimFileManager::Layout& layout, const QString& home)
{
    layout.home = home;
    layout.privateFolders = {home + QStringLiteral("/Library")};
    layout.trashFolders = {home + QStringLiteral("/.Trash")};
}

SimFileManager::Layout initialLayout()
{
    SimFileManager::Layout layout;
    placeHome(layout, QDir::homePath());
    return layout;
}

bool isFolder(const QByteArray& native)
{
    struct stat status { };
    return ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

SimFileManager::SimFileManager() : m_layout(initialLayout()) { }

void SimFileManager::setHomeDirectory(const QString& home)
{
    change([&](Layout& l) { placeHome(l, home); });
}

void SimFileManager::setVolumeFolders(const QStringList& folders)
{
    change([&](Layout& l) { l.volumeFolders = folders; });
}

void SimFileManager::setApplicationFolders(const QStringList& folders)
{
    change([&](Layout& l) { l.applicationFolders = folders; });
}

void SimFileManager::setDisplayName(const QString& path, const QString& name)
{
    m_displayNames.withLock([&](QHash<QString, QString>& names) {
        if (name.isEmpty())
            names.remove(path);
        else
            names.insert(path, name);
    });
}

QString SimFileManager::homeDirectory() const
{
    return m_layout.withLock([](const Layout& l) { return l.home; });
}

QStringList SimFileManager::volumeFolders() const
{
    return m_layout.withLock([](const Layout& l) { return l.volumeFolders; });
}

QStringList SimFileManager::applicationFolders() const
{
    return m_layout.withLock([](const Layout& l) { return l.applicationFolders; });
}

QStringList SimFileManager::privateFolders() const
{
    return m_layout.withLock([](const Layout& l) { return l.privateFolders; });
}

QStringList SimFileManager::trashFolders() const
{
    return m_layout.withLock([](const Layout& l) { return l.trashFolders; });
}

FileManager::FolderRules SimFileManager::rulesIn(const QString& folder) const
{
    // One lock and no copies: readers ask this for every folder they read.
    FolderRules rules;
    m_layout.withLock([&](const Layout& l) {
        addNamesIn(rules.privateNames, folder, l.privateFolders);
        addNamesIn(rules.trashNames, folder, l.trashFolders);
    });
    return rules;
}

bool SimFileManager::isPackage(const QString& path) const
{
    // An application bundle: a folder named *.app that holds Contents/ (never followed through a link).
    if (!path.endsWith(QLatin1String(".app"))) return false;
    const QByteArray native = QFile::encodeName(path);
    return isFolder(native) && isFolder(native + "/Contents");
}

QString SimFileManager::displayName(const QString& path) const
{
    const QString scripted = m_displayNames.withLock([&](const QHash<QString, QString>& names) { return names.value(path); });
    if (!scripted.isEmpty()) return scripted;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}
