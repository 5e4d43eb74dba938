#pragma once

// The MP3 decoder (libmpg123), loaded when a sound clip is first decoded (Works/Mpg123Library.cpp
// holds the forwarders, Base/LazyLibrary.h tells how).
namespace Mpg123Library {
inline constexpr const char* soname = "libmpg123.so.0";
}  // namespace Mpg123Library
