#pragma once

#include <QString>

// Byte counts as a file manager writes them: decimal units (1 KB = 1,000 bytes), whole numbers of
// bytes and kilobytes, one decimal from megabytes on; a negative count is written as 0 bytes.
namespace ByteCountFormat {

QString file(qint64 bytes);

} // namespace ByteCountFormat
