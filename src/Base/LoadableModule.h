#pragma once

#include <QString>

#include <optional>

// The program's own shared modules (the large document and recognition libraries live in them, so
// that a process maps those only once it reads a document). A module is opened by its full path in
// the bundle's PlugIns folder beside the running executable; where the executable has none (tests,
// benchmarks) it is looked up by its file name on the run path. It is loaded on first use and
// stays loaded for the life of the process. Any thread.
namespace LoadableModule {

// The address of `symbol` in the module `fileName`, loaded if need be; none when the module or the
// symbol cannot be found, with the loader's reason in `error`.
std::optional<void*> symbol(const char* fileName, const char* symbol, QString* error = nullptr);

// The entry point `symbol` of the module `fileName`; null when it cannot be found, with a log line
// that `what` (the module's name for the log) begins. A caller keeps the answer in a static, so
// that a module is looked up and a failure logged once per process.
void* entry(const char* fileName, const char* symbol, const QString& what);
template <typename Function>
Function entry(const char* fileName, const char* symbol, const QString& what)
{
    return reinterpret_cast<Function>(entry(fileName, symbol, what));
}

}  // namespace LoadableModule
