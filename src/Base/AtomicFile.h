#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writing files so that a reader sees either the old content or the new, never a part: the data
// go to a temporary file in the same folder, which is flushed and then renamed over the target.
// When anything fails the temporary file is removed and the old file stays as it was. After the
// rename the folder is flushed as well. The first write to a target in a process removes the
// temporary files of ours that a writer killed before its rename left beside it.
namespace AtomicFile {

inline constexpr int ownerReadWrite = 0600;
inline constexpr int ownerOnlyFolder = 0700;
inline constexpr int defaultFileMode = 0644;

struct Result {
    bool ok = false;
    QString error;  // what failed, for a log line
    explicit operator bool() const { return ok; }
};

Result write(const QString& path, const QByteArray& data, int mode = defaultFileMode);

// The same, with the content written by `fill` into the open temporary file, a piece at a time
// where it is large. `fill` returns false, with `error` set, to abandon the write.
using Fill = std::function<bool(int fd, QString* error)>;
Result writeWith(const QString& path, const Fill& fill, int mode = defaultFileMode);

// Creates the folder (and missing parents) if needed and sets the mode of the folder it created;
// the mode of a folder that was already there is left alone.
Result ensureFolder(const QString& path, int mode = ownerOnlyFolder);

}  // namespace AtomicFile
