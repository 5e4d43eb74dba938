#pragma once

#include <QString>

#include <optional>

// The program's own folders: application support (~/.local/share/Tovrane, honouring
// XDG_DATA_HOME) and caches (~/.cache/Tovrane, honouring XDG_CACHE_HOME). Nothing is created.
// Absent when no absolute folder can be formed (no home folder and no XDG variable): callers
// then keep their data in memory rather than write relative to the working folder.
namespace AppFolders {

std::optional<QString> applicationSupport();
std::optional<QString> caches();

}  // namespace AppFolders
