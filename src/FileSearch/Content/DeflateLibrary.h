#pragma once

// The library that inflates the content index's stored texts (libdeflate), loaded at the first
// text inflated (FileSearch/Content/DeflateLibrary.cpp holds the forwarders, Base/LazyLibrary.h
// tells how).
namespace DeflateLibrary {
inline constexpr const char* soname = "libdeflate.so.0";
}  // namespace DeflateLibrary
