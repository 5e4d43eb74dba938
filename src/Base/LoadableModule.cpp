#include "Base/LoadableModule.h"

#include "Base/Log.h"

#include <dlfcn.h>

std::optional<void*> LoadableModule::symbol(const char* fileName, const char* symbol, QString* error)
{
    // Never closed: the modules keep thread-local engines and register with libraries that outlive
    // any caller. dlopen and dlsym are thread-safe; dlerror is per thread.
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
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
