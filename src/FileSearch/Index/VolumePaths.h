#pragma once

#include <QString>
#include <QStringList>

// Where external volumes lie: below the file manager's volume folders (FileManager::volumeFolders).
// Paths are absolute, without a trailing "/".
namespace VolumePaths {

// Whether `path` lies strictly below one of `volumeFolders` and is not itself one of them.
bool isOnVolume(const QString& path, const QStringList& volumeFolders);
// Whether `path` is the root of a volume: its parent is a volume folder and it is not itself one
// (so a per-user folder inside another volume folder is never a volume root).
bool isVolumeRoot(const QString& path, const QStringList& volumeFolders);

// The same with the current host's volume folders.
bool isOnVolume(const QString& path);
bool isVolumeRoot(const QString& path);

}  // namespace VolumePaths
