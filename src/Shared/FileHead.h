#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

// Reads the beginning of a regular file without ever waiting: the path is opened non-blocking and
// the open descriptor is asked what it is, so a FIFO, a device or a symbolic link to one is refused
// at once instead of hanging the caller. Any thread.
namespace FileHead {

// Up to `maxBytes` bytes from the start of the regular file at `path` whose size (from the open
// descriptor) is between `minSize` and `maxSize` bytes; absent otherwise or when it cannot be opened.
// A failed read ends the bytes early. `sizeSeen`, when given, receives the size of every regular
// file that was opened, also one refused for its size.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, qint64 minSize = 0,
                               qint64 maxSize = std::numeric_limits<qint64>::max(), qint64* sizeSeen = nullptr);

}  // namespace FileHead
