#include "Platform/Sim/SimFileManager.h"

#include <QDir>

SimFileManager::SimFileManager() : LinuxFileManager(Layout{QDir::homePath(), {}, {}, QLocale()}) {}

void SimFileManager::setHomeDirectory(const QString& home)
{
    change([&](Layout& l) { l.home = home; });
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
