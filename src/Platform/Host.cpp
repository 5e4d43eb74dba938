#include "Platform/Host.h"

#include "Platform/HostServices.h"
#include "Platform/Pointer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// The installed host: owned by the slot, read through the atomic pointer from any thread.
std::mutex& installMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<Host>& installedHost()
{
    static std::unique_ptr<Host> host;
    return host;
}
std::atomic<Host*> currentHost{nullptr};

}  // namespace

HostServices::~HostServices()
{
    std::map<std::type_index, std::shared_ptr<void>> instances;
    {
        std::lock_guard guard(m_mutex);
        instances.swap(m_instances);
    }
    // Released outside the lock; an instance that holds another keeps it alive until it goes.
    instances.clear();
}

std::shared_ptr<void> HostServices::get(std::type_index type, const std::function<std::shared_ptr<void>()>& make)
{
    {
        std::lock_guard guard(m_mutex);
        if (auto it = m_instances.find(type); it != m_instances.end()) return it->second;
    }
    std::shared_ptr<void> made = make();
    std::lock_guard guard(m_mutex);
    return m_instances.try_emplace(type, std::move(made)).first->second;
}

Pointer::~Pointer() = default;

Host::~Host() = default;

Host& Host::current()
{
    Host* host = currentHost.load(std::memory_order_acquire);
    if (!host) {
        std::fputs("Host::current(): no host installed (main() installs the Linux host, a test a SimHost::Scope)\n", stderr);
        std::abort();
    }
    return *host;
}

std::unique_ptr<Host> Host::install(std::unique_ptr<Host> host)
{
    std::lock_guard guard(installMutex());
    currentHost.store(host.get(), std::memory_order_release);
    return std::exchange(installedHost(), std::move(host));
}
