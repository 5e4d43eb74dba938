#pragma once

#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FolderEntries.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class IndexedFolders;

// The folder a search is confined to: whether it is still there, how a typed path below it is
// spelled, whether a path below it can be browsed to, and the name table of any folder inside it —
// the index's when the index holds the folder, else read live and kept in a small cache checked
// against the folder's inode, device and change time on every lookup.
//
// Shared by the panel's model and the searches that run for it; every operation may be called from
// several threads at once. The lock guards the resolved root and the cache and is never held
// during a file-system call.
class FileSearchFolder {
public:
    // Reads one folder for the cache (FileSearchDirectory::read without a stamp by default).
    using Reader = std::function<std::optional<FileSearchDirectory>(const QString& path,
                                                                    const FileSearchDirectory::Cancelled& isCancelled)>;

    // At most this many cached listings; storing one more first removes the evicted least used.
    static constexpr int maxListings = 512;
    static constexpr int evictedListings = 128;

    // Touches nothing on disk.
    explicit FileSearchFolder(QString path, Reader reader = {});
    FileSearchFolder(const FileSearchFolder&) = delete;
    FileSearchFolder& operator=(const FileSearchFolder&) = delete;

    // The folder as given, and the prefix of the paths inside it ("/" for "/", else path + "/").
    const QString& path() const { return m_path; }
    const QString& prefix() const { return m_prefix; }

    // Whether the folder can be searched now: a readable folder (not a symbolic link) that still
    // resolves to the physical root it resolved to first.
    bool rootIsAvailable() const;
    // `candidate` respelled with this folder's spelling of `path` and the disk's spelling of the
    // rest, when it names a place inside the folder in another letter case; else unchanged.
    QString canonicalSpelling(const QString& candidate) const;
    // Whether every folder from this one down to `target` is a folder whose contents are read.
    bool canBrowse(const QString& target, const IndexedFolders& snapshot,
                   const FileSearchDirectory::Cancelled& isCancelled) const;
    // The name table of `folder`: the index's, or a live (cached) listing of a folder that
    // resolves inside this one; none when it cannot be had.
    std::optional<FolderEntries> entries(const QString& folder, const IndexedFolders& snapshot,
                                         const FileSearchDirectory::Cancelled& isCancelled) const;

    // How many listings the cache holds now.
    int cachedListings() const;

private:
    struct Listing {
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        FolderEntries entries;
        std::uint64_t lastAccess = 0;
    };

    std::optional<QString> physicalRoot() const;
    bool liesInside(const QString& realPath, const QString& root) const;

    const QString m_path;
    const QString m_prefix;
    const Reader m_reader;
    mutable std::mutex m_lock;
    mutable bool m_resolvedPhysicalRoot = false;
    mutable std::optional<QString> m_cachedPhysicalRoot;
    mutable QHash<QString, Listing> m_listings;  // by the folder's composed path
    mutable std::uint64_t m_accessCounter = 0;
};
