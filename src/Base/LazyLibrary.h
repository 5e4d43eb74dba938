#pragma once

#include <QString>

// System libraries that only some of the program's paths call (the cryptography library for
// sharing and updates, the ZIP library for backups and Office documents) are not linked into the
// program: it defines the functions it calls as forwarders that load the library at their first
// call (Base/CryptoLibrary.cpp, Base/ZipLibrary.cpp), so that a process that never calls them
// never maps them. The calls themselves, their arguments and results are the library's own. A
// function newly called from such a library needs its forwarder there (the link fails without).
// A library that a feature can do without (service discovery, sound decoding, the content index)
// is asked for with `available` where the feature starts, so that a machine without it gets the
// feature's own error instead of the forwarder's end of the process. Any thread.
namespace LazyLibrary {

// Whether the system library `soname` loads (at the first call; kept for the life of the process).
// When it does not, the loader's reason is logged once and given in `error` at every call.
bool available(const char* soname, QString* error = nullptr);

// The address of `symbol` in the system library `soname` (loaded on first use and kept for the
// life of the process). A forwarder cannot fail in the library's own terms, so a library or a
// symbol that is missing ends the process with a log line that names it.
void* symbol(const char* soname, const char* symbol);

// The library function `Function`, found by `name` in `soname` at its first call. Each forwarder
// is its own instantiation, so each keeps its own address.
template <auto Function>
auto forwarded(const char* soname, const char* name)
{
    static const auto address = reinterpret_cast<decltype(Function)>(symbol(soname, name));
    return address;
}

}  // namespace LazyLibrary
