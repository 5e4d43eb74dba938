#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The modification time and size of one file, for the date and size filters.
struct FileSearchMetadata {
    // Seconds since 1970, with the sub-second part.
    double modified = 0;
    // Bytes; only for a regular file.
    std::optional<std::int64_t> size;

    bool operator==(const FileSearchMetadata&) const = default;

    // The metadata of the file at `path` itself (a symbolic link is not followed); absent when
    // it cannot be examined.
    static std::optional<FileSearchMetadata> read(const QString& path);
};
