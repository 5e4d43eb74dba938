#include "FileSearch/Index/VolumePaths.h"

#include "Platform/FileManager.h"

namespace {

bool liesStrictlyBelow(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path[folder.size()] == QLatin1Char('/');
}

}  // namespace

namespace VolumePaths {

bool isOnVolume(const QString& path, const QStringList& volumeFolders)
{
    if (volumeFolders.contains(path)) return false;
    for (const QString& folder : volumeFolders)
        if (liesStrictlyBelow(path, folder)) return true;
    return false;
}

bool isVolumeRoot(const QString& path, const QStringList& volumeFolders)
{
    if (volumeFolders.contains(path)) return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1) return false;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    return volumeFolders.contains(parent);
}

bool isOnVolume(const QString& path) { return isOnVolume(path, FileManager::current().volumeFolders()); }

bool isVolumeRoot(const QString& path) { return isVolumeRoot(path, FileManager::current().volumeFolders()); }

}  // namespace VolumePaths
