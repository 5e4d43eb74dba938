#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

struct stat;

// The identity and change state of one folder: its device and inode, and its modification and
// status-change times. Two equal stamps mean that the folder's listing has not changed. Hashes of
// stamps (fingerprints) are compared within one run only, never stored.
struct DirectoryStamp {
    std::uint64_t device = 0;  // the full device number: numbers above 2^32 exist
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const DirectoryStamp&) const = default;

    // The stamp of the folder at `path`; none when its status cannot be read or it is not a
    // folder (a symbolic link is not followed, so a link to a folder has none).
    static std::optional<DirectoryStamp> at(const QString& path);
    // The stamp from a folder's status; none for anything but a folder.
    static std::optional<DirectoryStamp> from(const struct stat& status);

    // The hash of the six fields with the process's seed: the fingerprint of a folder.
    std::size_t fingerprint() const;
};

std::size_t qHash(const DirectoryStamp& stamp, std::size_t seed = 0) noexcept;
