#include "Base/LoadableModule.h"

#include "Base/Log.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The bundle's module folder, beside the running executable's own folder; empty when the
// executable's path cannot be read.
const std::string& moduleFolder()
{
    static const std::string folder = [] {
        char path[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return std::string();
        std::string executable(path, static_cast<size_t>(length));
        const size_t slash = executable.rfind('/');
        if (slash == std::string::npos) return std::string();
        return executable.substr(0, slash) + "/../PlugIns/";
    }();
    return folder;
}

// A module shipped in the bundle is opened by its full path, so that no folder on the loader's
// search path (LD_LIBRARY_PATH comes ahead of the run path) can stand in for it. Elsewhere
// (tests, benchmarks) the name is looked up on the run path.
std::string moduleFile(const char* fileName)
{
    if (std::string_view(fileName).find('/') == std::string_view::npos && !moduleFolder().empty()) {
        std::string inBundle = moduleFolder() + fileName;
        if (::access(inBundle.c_str(), R_OK) == 0) return inBundle;
    }
    return fileName;
}

}  // namespace

std::optional<void*> LoadableModule::symbol(const char* fileName, const char* symbol, QString* error)
{
    // Never closed: the modules keep thread-local engines and register with libraries that outlive
    // any caller. dlopen and dlsym are thread-safe; dlerror is per thread.
    void* handle = ::dlopen(moduleFile(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = QString::fromLocal8Bit(::dlerror());
        return std::nullopt;
    }
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (const char* failure = ::dlerror()) {
        if (error) *error = QString::fromLocal8Bit(failure);
        return std::nullopt;
    }
    if (!address) {
        if (error) *error = QStringLiteral("%1: %2 is null").arg(QLatin1String(fileName), QLatin1String(symbol));
        return std::nullopt;
    }
    return address;
}

void* LoadableModule::entry(const char* fileName, const char* symbol, const QString& what)
{
    QString error;
    const std::optional<void*> address = LoadableModule::symbol(fileName, symbol, &error);
    if (address) return *address;
    Log::app().error(QStringLiteral("%1无法加载：%2").arg(what, error));
    return nullptr;
}
