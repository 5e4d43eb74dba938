#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

// The process-wide instances of the program's services on one host, one per type. Released before
// the facilities they use: a host declares its table after its facilities.
class HostServices {
public:
    HostServices() = default;
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;
    ~HostServices();

    // The instance for `type`, made by `make` on first request (outside the lock: making one
    // instance may ask for another).
    std::shared_ptr<void> get(std::type_index type, const std::function<std::shared_ptr<void>()>& make);

    // The installed host's table (Host::current()'s), for a service's shared() instance: a file
    // that needs no facility of the host includes this header, not Host.h.
    static HostServices& current();

    // The one instance of T in this table, made by `make` — or T's default constructor — on first
    // request.
    template <typename T, typename Make>
    std::shared_ptr<T> service(Make&& make)
    {
        return std::static_pointer_cast<T>(get(std::type_index(typeid(T)), [&]() -> std::shared_ptr<void> { return make(); }));
    }
    template <typename T>
    std::shared_ptr<T> service()
    {
        return service<T>([] { return std::make_shared<T>(); });
    }

private:
    std::mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_instances;
};
