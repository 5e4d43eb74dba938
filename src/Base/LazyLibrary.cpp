#include "Base/LazyLibrary.h"

#include "Base/Log.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>

void* LazyLibrary::symbol(const char* soname, const char* symbol)
{
    // Never closed: the library's functions may be called until the process ends. RTLD_LOCAL and
    // the handle keep the lookup inside the library (and what it links), never at the forwarder.
    // dlopen and dlsym are thread-safe; dlerror is per thread.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    void* address = handle ? ::dlsym(handle, symbol) : nullptr;
    if (!address) {
        const char* reason = ::dlerror();
        Log::app().fault(QStringLiteral("系统库 %1 无法加载（%2）：%3")
                             .arg(QLatin1String(soname), QLatin1String(symbol), QString::fromLocal8Bit(reason ? reason : "?")));
        std::abort();
    }
    return address;
}

bool LazyLibrary::available(const char* soname, QString* error)
{
    static std::mutex mutex;
    static std::map<std::string, QString> failures;  // by soname; an empty reason for a library that loaded
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = failures.find(soname);
    if (found == failures.end()) {
        QString reason;
        if (!::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
            const char* text = ::dlerror();
            reason = QString::fromLocal8Bit(text ? text : "?");
            Log::app().error(QStringLiteral("系统库 %1 无法加载：%2").arg(QLatin1String(soname), reason));
        }
        found = failures.emplace(soname, reason).first;
    }
    if (found->second.isEmpty()) return true;
    if (error) *error = found->second;
    return false;
}
