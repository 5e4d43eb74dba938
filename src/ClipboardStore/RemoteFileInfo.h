#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <vector>

// One file or folder of a batch of files that a sharing device offers.
struct SharedFileEntry {
    std::int64_t index = 0;  // the entry's number within its batch
    QString relativePath;  // below the batch's root, "/"-separated
    bool isDirectory = false;
    std::int64_t size = 0;  // bytes
    std::int64_t modifiedMs = 0;  // content modification time, milliseconds since 1970 UTC

    bool operator==(const SharedFileEntry&) const = default;
};

// The manifest of one batch offered by another device, as the receiving side keeps it.
struct RemoteFileInfo {
    QUuid transferID;
    QString originDeviceID;
    QString originDeviceName;
    std::int64_t totalBytes = 0;
    std::vector<SharedFileEntry> entries;

    bool operator==(const RemoteFileInfo&) const = default;

    // The distinct first components of the entries' paths, in entry order. A path with no
    // component at all ("" or only slashes) stands for itself; empty names are left out.
    QStringList topLevelNames() const;
};
