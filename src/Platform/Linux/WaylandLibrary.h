#pragma once

// The Wayland client library, loaded when the program first speaks to a compositor
// (Platform/Linux/WaylandLibrary.cpp holds the forwarders, Base/LazyLibrary.h tells how); an X11
// session never maps it. Every connection asks `available` first and, without the library, fails
// as a compositor that cannot be reached.
namespace WaylandLibrary {
inline constexpr const char* soname = "libwayland-client.so.0";
}  // namespace WaylandLibrary
