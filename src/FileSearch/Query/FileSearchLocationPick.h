#pragma once

#include "FileSearch/Query/SearchVolume.h"
#include "Shared/Config/FileSearchLocation.h"

#include <QString>

#include <optional>
#include <vector>

// The indexed location for a folder the user picked, classified against the mounted volumes:
// a local folder, or a folder on an SMB share (server, share and the path inside it). None for
// "/", for a folder under which volumes are mounted, for a folder on a network file system that
// is not a recognised SMB share, and when the mount table could not be read (`mounts` none).
std::optional<FileSearchLocation> fileSearchLocation(const QString& path, const std::optional<std::vector<SearchVolume>>& mounts);
