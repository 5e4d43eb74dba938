#pragma once

// Avahi's client library and the common library it links, loaded when sharing first advertises,
// browses or resolves (Platform/Linux/AvahiLibrary.cpp holds the forwarders, Base/LazyLibrary.h
// tells how). Loading the client library loads the common one.
namespace AvahiLibrary {
inline constexpr const char* client = "libavahi-client.so.3";
inline constexpr const char* common = "libavahi-common.so.3";
}  // namespace AvahiLibrary
