#pragma once

#include <QString>

#include <optional>

// The program's own shared modules (the large document and recognition libraries live in them, so
// that a process maps those only once it reads a document). A module is looked up by its file name
// the way the dynamic linker looks up a library, which finds it beside the executable's bundle
// (its run path); it is loaded on first use and stays loaded for the life of the process. Any
// thread.
namespace LoadableModule {

// The address of `symbol` in the module `fileName`, loaded if need be; none when the module or the
// symbol cannot be found, with the loader's reason in `error`.
std::optional<void*> symbol(const char* fileName, const char* symbol, QString* error = nullptr);

}  // namespace LoadableModule
