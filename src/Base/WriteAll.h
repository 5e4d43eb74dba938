#pragma once

#include <QByteArray>

#include <cstddef>

namespace Descriptor {

// Writes all `size` bytes at `data` to `fd`, calling `write` again after an interrupted or short
// call. False when a call fails (errno tells why) or writes nothing (errno is then EIO), with an
// unknown prefix of the bytes written. Only `write` is called, so a forked child may use it too.
bool writeAll(int fd, const void* data, std::size_t size);

inline bool writeAll(int fd, const QByteArray& bytes) { return writeAll(fd, bytes.constData(), std::size_t(bytes.size())); }

}  // namespace Descriptor
