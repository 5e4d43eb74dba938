#include "FileSearch/Query/FileSearchLocationPick.h"

#include "Platform/FileManager.h"

#include <QDir>
#include <QUuid>

std::optional<FileSearchLocation> fileSearchLocation(const QString& picked,
                                                     const std::optional<std::vector<SearchVolume>>& mounts)
{
    if (!mounts || picked.isEmpty()) return std::nullopt;
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(picked) ? picked : QDir::current().absoluteFilePath(picked));
    if (path == QLatin1String("/") || FileManager::current().volumeFolders().contains(path)) return std::nullopt;

    const SearchVolume* chosen = nullptr;
    for (const SearchVolume& v : *mounts) {
        const QString prefix = v.path == QLatin1String("/") ? v.path : v.path + QLatin1Char('/');
        if (v.path != path && !path.startsWith(prefix)) continue;
        if (!chosen || v.path.size() > chosen->path.size()) chosen = &v;
    }
    FileSearchLocation location;
    if (chosen && !chosen->isLocal) {
        if (!chosen->server || !chosen->share) return std::nullopt;
        location.share = FileSearchLocation::Share{*chosen->server, *chosen->share, path.mid(chosen->path.size())};
    }
    location.id = QUuid::createUuid();
    location.path = path;
    return location;
}
