#pragma once

#include "Base/Scheduler.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// The cache of files received from other devices. Each pull writes into a staging folder of its
// own, ".staging/<ID>" below the root, which is then committed as the folder "<ID>" (ID: the
// transfer id in upper case). Every folder it makes in the cache is owner-only (0700). It keeps no
// state besides its root, so every operation may run on any thread; each transfer works in folders
// of its own id.
class SyncCacheManager {
public:
    // A file-system failure, with the system's description.
    struct FileError {
        QString description;
        bool operator==(const FileError&) const = default;
    };
    template <typename T>
    using Result = SyncExpected<T, FileError>;
    using Done = Result<std::monostate>;

    // Without a folder the root is "SharedFiles" in the program's caches folder, else
    // "Tovrane/SharedFiles" in the user's private temporary folder (never the shared one), else
    // none: then every operation fails or does nothing. Creates nothing. The items' dates are the
    // file system's: their ages are taken against `calendar`, the system's unless a test fakes both.
    explicit SyncCacheManager(std::optional<QString> directory = std::nullopt, const Clock& calendar = Scheduler::system());

    // The root's path; empty when there is none.
    const QString& rootDirectory() const { return m_root; }

    // Creates the root and every missing folder above it (0700); an existing root is no error.
    Done ensureRootDirectory() const;
    // Creates (or accepts) the transfer's staging folder, with the root and ".staging", and returns it.
    Result<QString> stagingFolder(const QUuid& transferID) const;
    // Removes the staging folder with everything in it; ignores every failure.
    void removeStaging(const QUuid& transferID) const;
    // Moves the staging folder into place as "<ID>", replacing a committed folder of the same id,
    // and returns the distinct top-level items of the entries that exist there, in entry order. A
    // failed commit leaves the staging folder where it is.
    Result<QList<QUrl>> commitTransfer(const QUuid& transferID, const std::vector<SharedFileEntry>& entries) const;
    // Deletes everything directly inside the root, staging folders included; ignores failures.
    void clearAll() const;
    // The bytes of the regular files anywhere below the root (partial files and staging included;
    // links are not followed); 0 when there is no root.
    std::int64_t currentCacheBytes() const;
    // Removes staging folders last changed more than a day ago, committed items older than
    // max(maxAgeDays, 1) days, then the oldest items until the rest fits in `maxBytes` (a negative
    // budget: no size limit). Unreadable dates count as infinitely old; failed deletions are
    // skipped.
    void prune(std::int64_t maxBytes, int maxAgeDays, WallTime now) const;
    // The same, aged against the calendar of the constructor.
    void prune(std::int64_t maxBytes, int maxAgeDays) const { prune(maxBytes, maxAgeDays, m_calendar.wallNow()); }

    // The folder name of a transfer: its id in upper case, without braces.
    static QString folderName(const QUuid& transferID);

    // Copies files into a folder (none: the user's Downloads folder, or the home folder when there
    // is none), created with its parents. Each copy takes its own name or, when that is taken,
    // "name (2).ext", "name (3).ext", …; a name is claimed atomically, so nothing there is ever
    // replaced. Stops at the first file that cannot be copied with the system's description of the
    // failure (earlier copies stay); else the copies' URLs.
    static std::variant<QList<QUrl>, QString> copyToDownloads(const QList<QUrl>& files,
                                                              const std::optional<QString>& destinationFolder);

private:
    // The bytes of the regular files below a folder; 0 when it cannot be walked.
    static std::int64_t directorySize(const QString& folder);
    // A regular file's size, a folder's directorySize, 0 for anything else (links included).
    static std::int64_t itemSize(const QString& item);

    QString m_root;
    const Clock& m_calendar;
};
