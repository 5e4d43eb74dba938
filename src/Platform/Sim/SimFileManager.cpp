#include "Platform/Sim/SimFileManager.h"

#include <QDir>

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

}  // namespace

SimFileManager::SimFileManager() : LayoutFileManager(initialLayout()) { }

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

QString SimFileManager::displayName(const QString& path) const
{
    const QString scripted = m_displayNames.withLock([&](const QHash<QString, QString>& names) { return names.value(path); });
    if (!scripted.isEmpty()) return scripted;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}
