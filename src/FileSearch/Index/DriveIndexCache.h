#pragma once

#include "FileSearch/Index/DriveIdentity.h"
#include "FileSearch/Index/FolderEntries.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The snapshot files of external drives: one file per drive, named by its volume identifier, that
// holds the name table of every folder of the drive, so that a drive plugged in again is back in
// the index without a walk. A file is written under a temporary name and swapped in whole; a file
// that does not read back whole is deleted. No mutable state: any thread, several drives at once.
//
// A file: "TVDX", version 1, the JSON header's length and the header; then chunks of the record
// stream (raw length, encoding 0 stored or 1 LZ4 block, payload length, payload) ended by a zero
// raw length. Integers are little-endian.
class DriveIndexCache {
public:
    using Folders = QHash<QString, FolderEntries>;

    struct Header {
        QString volumeID;
        std::optional<QString> fseventsUUID;
        std::optional<QString> bootUUID;
        std::uint64_t eventID = 0;
        double savedAt = 0;
        qint64 folderCount = 0;
        qint64 fileCount = 0;

        bool operator==(const Header&) const = default;
        QByteArray encoded() const;
        // Unknown keys are ignored; a missing or ill-typed required one gives none.
        static std::optional<Header> decode(QByteArrayView json);
    };

    struct Snapshot {
        Header header;
        Folders folders;
    };

    static constexpr qsizetype chunkCapacity = 2 * 1024 * 1024;
    static constexpr qsizetype chunkLimit = 16 * 1024 * 1024;
    static constexpr qsizetype maxHeaderLength = 65536;
    // The largest file loaded: a drive of a hundred million files takes a few GiB. A larger file,
    // or anything but a regular file, is refused unread and left in place.
    static constexpr qint64 fileLimit = qint64(16) << 30;

    explicit DriveIndexCache(QString directory);

    // The program's application-support folder + "DriveIndex"; none when there is no such folder.
    static std::optional<QString> defaultDirectory();
    const QString& directory() const { return m_directory; }
    // The drive's file: the lower-case hex SHA-256 of the volume identifier + ".tvidx".
    QString cacheURL(const QString& volumeID) const;

    // Writes the folders at or under `root`; true when the drive's file was replaced.
    bool save(const QString& root, const DriveIdentity& identity, std::uint64_t eventID, const Folders& folders,
              const std::function<bool()>& isCancelled) const;
    // The drive's snapshot re-rooted at `root`; none when missing, refused (see BoundedFile),
    // unreadable, cancelled or damaged (a damaged file is deleted).
    std::optional<Snapshot> load(const QString& root, const DriveIdentity& identity,
                                 const std::function<bool()>& isCancelled) const;
    // Deletes the folder with every file in it.
    void clearAll() const;

    // Reads a whole file from an open descriptor: the snapshot, or why not.
    enum class ReadFailure { cancelled, damaged };
    struct ReadResult {
        std::optional<Snapshot> snapshot;
        ReadFailure failure = ReadFailure::damaged;
    };
    static ReadResult read(int fd, qint64 fileSize, const QString& root, const QString& volumeID,
                           const std::function<bool()>& isCancelled);

private:
    QString m_directory;
};
