#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading the files that the program keeps in folders that the user or another program can write
// into (the configuration, the sharing identity, the clipboard store, the drive snapshots). A file
// is opened so that nothing put in its place can hang, redirect or flood the reader:
// - without blocking, and then refused unless it is a regular file: a FIFO or a device in its
//   place is refused at once instead of waiting for a writer that never comes;
// - never through a symbolic link, neither the file itself nor the folder it lies in;
// - its size checked before anything is read, and refused above the caller's limit.
namespace BoundedFile {

enum class Refusal {
    none,
    missing,  // nothing at the name, or its folder is missing
    notRegular,  // a FIFO, a device, a socket or a folder
    symbolicLink,  // the file or its folder is a symbolic link
    tooLarge,  // larger than the limit
    unreadable,  // any other error (permissions, input/output), or it changed while it was read
};

struct Opened {
    int fd = -1;  // the caller closes it; -1 when refused
    qint64 size = 0;
    Refusal refusal = Refusal::none;
    int error = 0;  // errno of the call that failed, when one did
    explicit operator bool() const { return fd >= 0; }
};

struct Contents {
    std::optional<QByteArray> data;
    Refusal refusal = Refusal::none;
    int error = 0;
    QString description;  // what was refused and why, for a log line; empty when read
    bool missing() const { return refusal == Refusal::missing; }
};

// Whether links are followed: never for the program's own files; for the desktop's shared files
// (application entries, default-application lists), which are links often and rightly, they are,
// and the rest holds.
enum class Links { refused, followed };

// Opens a regular file of at most `limit` bytes for reading, as described above.
Opened open(const QString& path, qint64 limit, Links links = Links::refused);

// The whole content of such a file, read into one buffer of its size (a caller that holds a secret
// in it can wipe that one buffer).
Contents read(const QString& path, qint64 limit, Links links = Links::refused);

// "<path>：<why>", for a log line.
QString describe(const QString& path, Refusal refusal, int error, qint64 limit);

}  // namespace BoundedFile
