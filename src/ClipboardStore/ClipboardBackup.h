#pragma once

#include "Base/Scheduler.h"
#include "ClipboardStore/ClipboardStoreFiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ClipboardStore;

// Backup and restore of the clipboard history folder as one ZIP archive.
//
// The archive holds at its root "history.json" (the store's file byte for byte, or "[]"),
// "groups.json" when the store had one, "backup.json" (the manifest) and "blobs/<name>" for every
// payload file, with a "blobs/" folder entry when the store had that folder.
//
// Archives are outside input. A restore reads the archive's central directory and refuses it before
// extracting anything when a name is not one of the above, an entry is a link, encrypted or
// declared larger than the limits or the free space; it streams each entry to disk, writing its
// declared size at most and checking its CRC, and copies files a piece at a time, never holding a
// payload file whole in memory. The current history is moved aside and put back when copying the archive's
// files in fails, so a failed restore never loses it.
//
// exportBackup and restoreBackup work on files only and block their thread; runExport and
// runRestore are the caller's side (save first, work on the backup queue, reload after a restore).
namespace ClipboardBackup {

// The description file "backup.json" of an archive.
struct Manifest {
    std::int64_t version = 1;
    WallTime createdAt;
    std::int64_t itemCount = 0;
    std::int64_t groupCount = 0;
    bool operator==(const Manifest&) const = default;
};
// Keys in field order; the date as in the history files.
QByteArray encodeManifest(const Manifest& manifest);
// All four keys are required.
std::optional<Manifest> decodeManifest(const QByteArray& data, QString* error = nullptr);

// What an operation carried over.
struct Summary {
    std::int64_t itemCount = 0;
    std::int64_t groupCount = 0;
    std::int64_t blobCount = 0;
    bool operator==(const Summary&) const = default;
};

// The errors of backup and restore that carry a text of their own.
class BackupError {
public:
    enum class Case { ioFailed, invalidArchive, unsupportedEntries, unreadableHistory };

    // The message is shown as it stands; an empty one shows "压缩或解压备份失败".
    static BackupError ioFailed(QString message) { return BackupError(Case::ioFailed, std::move(message)); }
    static BackupError invalidArchive() { return BackupError(Case::invalidArchive); }
    static BackupError unsupportedEntries() { return BackupError(Case::unsupportedEntries); }
    static BackupError unreadableHistory() { return BackupError(Case::unreadableHistory); }

    Case kind() const { return m_case; }
    const QString& message() const { return m_message; }
    QString errorDescription() const;
    bool operator==(const BackupError&) const = default;

private:
    explicit BackupError(Case kind, QString message = {}) : m_case(kind), m_message(std::move(message)) { }
    Case m_case;
    QString m_message;
};

// How an operation failed: one of the errors above, or a file-system or decoding error with its
// own description.
class Failure {
public:
    Failure(BackupError error) : m_error(std::move(error)) { }  // NOLINT: a backup error is a failure
    static Failure other(QString description)
    {
        Failure failure;
        failure.m_description = std::move(description);
        return failure;
    }
    const std::optional<BackupError>& backupError() const { return m_error; }
    bool is(BackupError::Case kind) const { return m_error && m_error->kind() == kind; }
    // The text the user is shown.
    QString description() const { return m_error ? m_error->errorDescription() : m_description; }

private:
    Failure() = default;
    std::optional<BackupError> m_error;
    QString m_description;
};

// The summary, or how the operation failed.
struct Result {
    std::optional<Summary> summary;
    std::optional<Failure> failure;
    explicit operator bool() const { return summary.has_value(); }
};

// What a restore accepts of an archive, by the sizes its directory declares, before extracting it.
// No real history comes near these. The declared total must also fit the free space twice (once
// unpacked, once copied into the store folder; each where it goes) and leave `freeSpaceMargin`.
struct Limits {
    std::int64_t maxEntries = 200'000;
    // One payload file: the store records images of up to 30 MiB; the PNG that a TIFF converts to
    // can be somewhat larger.
    std::int64_t maxEntrySize = std::int64_t(60) << 20;
    // The history (texts sit inside it), the groups and the manifest, each: what the store reads.
    std::int64_t maxJsonSize = ClipboardStoreFiles::readLimit;
    std::int64_t maxTotalSize = std::int64_t(64) << 30;
    std::int64_t freeSpaceMargin = std::int64_t(64) << 20;
};

// A plain file name in "blobs": the rule the store applies to the names its items give.
bool isSafeBlobName(const QString& name);

// Packs the store folder `from` into the archive `to`, recording `date`. The archive is written
// beside `to` (owner-only) and renamed over it once complete: a failed export leaves `to` as it was.
// `files` carries every read, write, listing and rename (the real file system when absent).
Result exportBackup(const QString& from, const QString& to, WallTime date, std::shared_ptr<ClipboardStoreFiles> files = {});
// Replaces the history, groups and payload files of the store folder `to` with the archive's.
// On failure the three are as they were before.
Result restoreBackup(const QString& from, const QString& to, std::shared_ptr<ClipboardStoreFiles> files = {},
                     const Limits& limits = {});

// The caller's side, on the main thread. `completion` runs on the main thread with the result.
using Completion = std::function<void(const Result&)>;
// Saves the store at once (a failed save ends the export), then exports on the backup queue.
void runExport(ClipboardStore& store, const QString& destination, WallTime date, Completion completion);
// Saves the store at once and holds its saves, restores on the backup queue, and after a
// successful restore reloads the store; the hold ends after the reload (or the failure), and a
// save that fell into the hold is then scheduled.
void runRestore(ClipboardStore& store, const QString& archive, Completion completion);

}  // namespace ClipboardBackup
