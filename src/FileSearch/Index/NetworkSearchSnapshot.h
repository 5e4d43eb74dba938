#pragma once

#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearch/Query/FileSearchMetadata.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// The folder tree of one network location, read as a whole: the name table of every folder under
// its root, the modification time and size of every entry, and the stamp of every folder read. A
// walk reuses the listing of every folder whose stamp has not changed since the previous snapshot
// of the same root, and while the previous metadata are younger than 30 minutes their values too.
struct NetworkSearchSnapshot {
    // How long the metadata of unchanged folders are reused.
    static constexpr double metadataLifetime = 1800;

    QString root;
    IndexedFolders folders;
    QHash<QString, FileSearchMetadata> metadata;  // by entry path
    QHash<QString, DirectoryStamp> stamps;  // by folder path
    double metadataRefreshedAt = 0;  // seconds since 1970 (the host's clock)

    // Walks `root` depth first. None when the walk was cancelled or the root cannot be read.
    // `cancelled` is called before every folder and every entry (and inside each folder's read).
    // A folder already read in this walk (the same device and inode, reached again through a
    // loop that the file system presents as folders) is not read again.
    static std::optional<NetworkSearchSnapshot> read(const QString& root, const std::optional<NetworkSearchSnapshot>& previous,
                                                     const std::function<bool()>& cancelled);

    // The path of the entry `name` of `folder` ("/" and the name for the root folder).
    static QString entryPath(const QString& folder, const QString& name);
};
