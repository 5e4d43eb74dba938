#pragma once

// The content index's database library (SQLite), loaded when the index first opens its database
// (FileSearch/Content/SQLiteLibrary.cpp holds the forwarders, Base/LazyLibrary.h tells how).
namespace SQLiteLibrary {
inline constexpr const char* soname = "libsqlite3.so.0";
}  // namespace SQLiteLibrary
