#pragma once

#include <QString>

#include <optional>

// Folders of the sharing data that only this user may enter.
namespace SyncOwnerFolder {

// Creates the folder and every missing folder above it, each made with mode 0700 from the start;
// folders that exist are accepted as they are. Nothing, or what failed with the system's
// description.
std::optional<QString> create(const QString& path);

}  // namespace SyncOwnerFolder
