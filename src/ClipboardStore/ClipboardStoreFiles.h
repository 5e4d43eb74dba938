#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The file operations of the clipboard store, in one place so that a test can make one of them
// fail on one name. The store calls them on the main thread and on its save queue: an
// implementation must be safe to call from both.
class ClipboardStoreFiles {
public:
    struct Status {
        bool ok = true;
        QString error;  // what failed, for a log line
        explicit operator bool() const { return ok; }
        static Status failure(QString error) { return Status{false, std::move(error)}; }
    };
    struct ReadResult {
        std::optional<QByteArray> data;
        bool missing = false;  // the file does not exist (no other error)
        QString error;
    };

    // The largest file read or copied: the history holds the texts, up to 2 MiB each, and is the
    // largest file the store writes; none comes near this (the restore of a backup takes no
    // larger history either).
    static constexpr qint64 readLimit = qint64(256) << 20;

    virtual ~ClipboardStoreFiles() = default;

    // The whole content of a regular file of at most `readLimit` bytes, read without blocking; a
    // symbolic link in its place or in place of its folder is not read through (see BoundedFile).
    virtual ReadResult read(const QString& path) = 0;
    // Atomically replaces the file (owner read and write only).
    virtual Status write(const QString& path, const QByteArray& data) = 0;
    // A file's content made a piece at a time: `produce` hands each piece to `put`, which returns
    // false once writing has failed, and returns false itself when it stopped early.
    using Put = std::function<bool(const QByteArray& piece)>;
    using Producer = std::function<bool(const Put& put)>;
    // Atomically replaces the file (owner read and write only) with the pieces, written as they are
    // made. This one joins them and calls write(); the real file system writes each as it comes.
    virtual Status writeStreamed(const QString& path, const Producer& produce);
    // Atomically replaces `to` (owner read and write only) with a copy of the regular file `from`,
    // a piece at a time; `from` is opened as read() opens it.
    virtual Status copy(const QString& from, const QString& to) = 0;
    // Adds `data` at the end of the regular file, of which the first `keep` bytes stay (what lies
    // beyond them, a piece cut off by an earlier writer, goes first), and has it on the disk before
    // returning. On failure the file is cut back to `keep` bytes. This one reads the file and
    // rewrites it with write(); the real file system appends in place.
    virtual Status append(const QString& path, qint64 keep, const QByteArray& data);
    virtual Status rename(const QString& from, const QString& to) = 0;
    // Removes a file (a symbolic link itself, never what it points to).
    virtual Status remove(const QString& path) = 0;
    // The names in a folder, without "." and ".."; nothing when it cannot be listed or is a
    // symbolic link.
    virtual std::optional<QStringList> list(const QString& folder) = 0;
    // Creates the folder and its missing parents, each new one owner-only (0700); an existing
    // folder keeps its mode. A symbolic link in place of the folder itself is refused.
    virtual Status createFolder(const QString& path) = 0;

    // The real file system.
    static std::shared_ptr<ClipboardStoreFiles> posix();
};
