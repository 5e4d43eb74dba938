#include "Platform/Sim/SimFileManager.h"

#include <QDir>

namespace {

// A Mac keeps what is its own in the home folder's Library and the Trash in its ".Trash".
void placeHome(LinuxFileManager::Layout& layout, const QString& home)
{
    layout.home = home;
    layout.privateFolders = {home + QStringLiteral("/Library")};
    layout.trashFolders = {home + QStringLiteral("/.Trash")};
}

LinuxFileManager::Layout initialLayout()
{
    LinuxFileManager::Layout layout;
    placeHome(layout, QDir::homePath());
    return layout;
}

} // namespace

SimFileManager::SimFileManager() : LinuxFileManager(initialLayout()) {}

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

void SimFileManager::setLocale(const QLocale& locale)
{
    change([&](Layout& l) { l.locale = locale; });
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

QString SimFileManager::displayName(const QString& path) const
{
    const QString scripted = m_displayNames.withLock([&](const QHash<QString, QString>& names) { return names.value(path); });
    return scripted.isEmpty() ? LinuxFileManager::displayName(path) : scripted;
}
