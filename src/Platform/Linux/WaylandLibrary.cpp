// The functions of the Wayland client library that the program calls, as forwarders to the library
// loaded at the first call (Base/LazyLibrary.h). Each definition is checked against the library's
// own declaration.
//
// The protocols' generated requests pass their arguments to wl_proxy_marshal_flags as C variadic
// arguments, which no forwarder can hand on as they are: it reads them by the request's signature,
// as the library itself does, and passes them to wl_proxy_marshal_array_flags. The signature is
// found through the name of the proxy's interface among the interfaces compiled into the program
// (the core protocol's and those of every protocol it speaks, wayland-interfaces.inc), which are
// the only ones it sends requests of.
#include "Platform/Linux/WaylandLibrary.h"

#include "Base/LazyLibrary.h"
#include "Base/Log.h"

#include <wayland-client.h>

#include <QLatin1String>
#include <QString>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#define TOVRANE_WAYLAND_INTERFACE(name) extern "C" const wl_interface name;
#include "wayland-interfaces.inc"
#undef TOVRANE_WAYLAND_INTERFACE

namespace {

const wl_interface* const knownInterfaces[] = {
#define TOVRANE_WAYLAND_INTERFACE(name) &name,
#include "wayland-interfaces.inc"
#undef TOVRANE_WAYLAND_INTERFACE
};

// As many arguments as a message may have (the library's own bound).
constexpr int maximumArguments = 20;

template <auto Function>
auto library(const char* name)
{
    return LazyLibrary::forwarded<Function>(WaylandLibrary::soname, name);
}

// The library's functions that the program calls only from here.
const char* proxyClass(wl_proxy* proxy)
{
    static const auto function = reinterpret_cast<decltype(&::wl_proxy_get_class)>(
        LazyLibrary::symbol(WaylandLibrary::soname, "wl_proxy_get_class"));
    return function(proxy);
}
wl_proxy* marshalArray(wl_proxy* proxy, std::uint32_t opcode, const wl_interface* interface, std::uint32_t version,
                       std::uint32_t flags, wl_argument* arguments)
{
    static const auto function = reinterpret_cast<decltype(&::wl_proxy_marshal_array_flags)>(
        LazyLibrary::symbol(WaylandLibrary::soname, "wl_proxy_marshal_array_flags"));
    return function(proxy, opcode, interface, version, flags, arguments);
}

const wl_message* requestOf(wl_proxy* proxy, std::uint32_t opcode)
{
    const char* name = proxyClass(proxy);
    for (const wl_interface* known : knownInterfaces)
        if (name && std::strcmp(known->name, name) == 0)
            return opcode < std::uint32_t(known->method_count) ? &known->methods[opcode] : nullptr;
    return nullptr;
}

}  // namespace

#define TOVRANE_FORWARD_WAYLAND(result, name, parameters, arguments)                                                             \
    extern "C" result name parameters { return library<&::name>(#name) arguments; }

TOVRANE_FORWARD_WAYLAND(void, wl_display_cancel_read, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(wl_display*, wl_display_connect, (const char* name), (name))
TOVRANE_FORWARD_WAYLAND(wl_event_queue*, wl_display_create_queue, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(void, wl_display_disconnect, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_dispatch_pending, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_flush, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_get_error, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_get_fd, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_prepare_read, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_read_events, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_roundtrip, (wl_display * display), (display))
TOVRANE_FORWARD_WAYLAND(int, wl_display_roundtrip_queue, (wl_display * display, wl_event_queue* queue), (display, queue))
TOVRANE_FORWARD_WAYLAND(int, wl_proxy_add_listener, (wl_proxy * proxy, void (**implementation)(void), void* data),
                        (proxy, implementation, data))
TOVRANE_FORWARD_WAYLAND(void*, wl_proxy_create_wrapper, (void* proxy), (proxy))
TOVRANE_FORWARD_WAYLAND(void, wl_proxy_destroy, (wl_proxy * proxy), (proxy))
TOVRANE_FORWARD_WAYLAND(std::uint32_t, wl_proxy_get_version, (wl_proxy * proxy), (proxy))
TOVRANE_FORWARD_WAYLAND(void, wl_proxy_set_queue, (wl_proxy * proxy, wl_event_queue* queue), (proxy, queue))
TOVRANE_FORWARD_WAYLAND(void, wl_proxy_wrapper_destroy, (void* wrapper), (wrapper))

#undef TOVRANE_FORWARD_WAYLAND

extern "C" wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, std::uint32_t opcode, const wl_interface* interface,
                                            std::uint32_t version, std::uint32_t flags, ...)
{
    const wl_message* request = requestOf(proxy, opcode);
    if (!request) {
        Log::app().fault(QStringLiteral("Wayland：不认识 %1 的请求 %2").arg(QLatin1String(proxyClass(proxy))).arg(opcode));
        std::abort();
    }
    wl_argument arguments[maximumArguments] = {};
    int count = 0;
    std::va_list list;
    va_start(list, flags);
    // The signature's letters, after the version it was added in and the nullable marks.
    for (const char* type = request->signature; *type && count < maximumArguments; ++type) {
        wl_argument& argument = arguments[count];
        switch (*type) {
        case 'i': argument.i = va_arg(list, std::int32_t); break;
        case 'u': argument.u = va_arg(list, std::uint32_t); break;
        case 'f': argument.f = va_arg(list, wl_fixed_t); break;
        case 's': argument.s = va_arg(list, const char*); break;
        case 'o':
        case 'n': argument.o = va_arg(list, wl_object*); break;
        case 'a': argument.a = va_arg(list, wl_array*); break;
        case 'h': argument.h = va_arg(list, std::int32_t); break;
        default: continue;
        }
        ++count;
    }
    va_end(list);
    return marshalArray(proxy, opcode, interface, version, flags, arguments);
}
