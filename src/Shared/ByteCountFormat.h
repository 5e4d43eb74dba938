#pragma once

#include <QString>

// Byte counts as a file manager writes them: decimal units (1 KB = 1,000 bytes), whole numbers of
// bytes and kilobytes, one decimal from megabytes on; a negative count is written as 0 bytes.
namespace ByteCountFormat {

QString file(qint64 bytes);

// Byte counts in binary units (1 KB = 1,024 bytes), otherwise written as file() writes them.
QString binary(qint64 bytes);

// Memory amounts as a memory gauge writes them: binary units (1 GB = 1,024 MB), megabytes below
// a gigabyte as whole numbers, gigabytes with at most one decimal; numbers in the user's locale.
// A negative amount is written as 0 MB.
QString memory(qint64 bytes);

}  // namespace ByteCountFormat
