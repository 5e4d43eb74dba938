// The functions of Avahi's client and common libraries that service discovery calls, as forwarders
// to the libraries loaded at the first call (Base/LazyLibrary.h): a program whose sharing never
// starts maps neither. AvahiServiceDiscovery asks whether the client library loads before its first
// call. Each definition is checked against the library's own declaration.
#include "Platform/Linux/AvahiLibrary.h"

#include "Base/LazyLibrary.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <cstddef>
#include <cstdint>

#define TOVRANE_FORWARD_AVAHI(library, result, name, parameters, arguments)                                                      \
    extern "C" result name parameters { return LazyLibrary::forwarded<&::name>(AvahiLibrary::library, #name) arguments; }

TOVRANE_FORWARD_AVAHI(client, int, avahi_client_errno, (AvahiClient * client), (client))
TOVRANE_FORWARD_AVAHI(client, void, avahi_client_free, (AvahiClient * client), (client))
TOVRANE_FORWARD_AVAHI(client, AvahiClientState, avahi_client_get_state, (AvahiClient * client), (client))
TOVRANE_FORWARD_AVAHI(client, AvahiClient*, avahi_client_new,
                      (const AvahiPoll* poll, AvahiClientFlags flags, AvahiClientCallback callback, void* context, int* error),
                      (poll, flags, callback, context, error))
TOVRANE_FORWARD_AVAHI(client, int, avahi_entry_group_add_service_strlst,
                      (AvahiEntryGroup * group, AvahiIfIndex interface, AvahiProtocol protocol, AvahiPublishFlags flags,
                       const char* name, const char* type, const char* domain, const char* host, uint16_t port,
                       AvahiStringList* txt),
                      (group, interface, protocol, flags, name, type, domain, host, port, txt))
TOVRANE_FORWARD_AVAHI(client, int, avahi_entry_group_commit, (AvahiEntryGroup * group), (group))
TOVRANE_FORWARD_AVAHI(client, int, avahi_entry_group_free, (AvahiEntryGroup * group), (group))
TOVRANE_FORWARD_AVAHI(client, AvahiClient*, avahi_entry_group_get_client, (AvahiEntryGroup * group), (group))
TOVRANE_FORWARD_AVAHI(client, AvahiEntryGroup*, avahi_entry_group_new,
                      (AvahiClient * client, AvahiEntryGroupCallback callback, void* context), (client, callback, context))
TOVRANE_FORWARD_AVAHI(client, int, avahi_entry_group_reset, (AvahiEntryGroup * group), (group))
TOVRANE_FORWARD_AVAHI(client, int, avahi_service_browser_free, (AvahiServiceBrowser * browser), (browser))
TOVRANE_FORWARD_AVAHI(client, AvahiClient*, avahi_service_browser_get_client, (AvahiServiceBrowser * browser), (browser))
TOVRANE_FORWARD_AVAHI(client, AvahiServiceBrowser*, avahi_service_browser_new,
                      (AvahiClient * client, AvahiIfIndex interface, AvahiProtocol protocol, const char* type, const char* domain,
                       AvahiLookupFlags flags, AvahiServiceBrowserCallback callback, void* context),
                      (client, interface, protocol, type, domain, flags, callback, context))
TOVRANE_FORWARD_AVAHI(client, int, avahi_service_resolver_free, (AvahiServiceResolver * resolver), (resolver))
TOVRANE_FORWARD_AVAHI(client, AvahiServiceResolver*, avahi_service_resolver_new,
                      (AvahiClient * client, AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
                       const char* domain, AvahiProtocol addressProtocol, AvahiLookupFlags flags,
                       AvahiServiceResolverCallback callback, void* context),
                      (client, interface, protocol, name, type, domain, addressProtocol, flags, callback, context))

TOVRANE_FORWARD_AVAHI(common, char*, avahi_address_snprint, (char* text, std::size_t length, const AvahiAddress* address),
                      (text, length, address))
TOVRANE_FORWARD_AVAHI(common, char*, avahi_alternative_service_name, (const char* name), (name))
TOVRANE_FORWARD_AVAHI(common, void, avahi_free, (void* memory), (memory))
TOVRANE_FORWARD_AVAHI(common, const char*, avahi_strerror, (int error), (error))
TOVRANE_FORWARD_AVAHI(common, AvahiStringList*, avahi_string_list_add_arbitrary,
                      (AvahiStringList * list, const uint8_t* text, std::size_t size), (list, text, size))
TOVRANE_FORWARD_AVAHI(common, void, avahi_string_list_free, (AvahiStringList * list), (list))
TOVRANE_FORWARD_AVAHI(common, AvahiStringList*, avahi_string_list_get_next, (AvahiStringList * list), (list))
TOVRANE_FORWARD_AVAHI(common, std::size_t, avahi_string_list_get_size, (AvahiStringList * list), (list))
TOVRANE_FORWARD_AVAHI(common, uint8_t*, avahi_string_list_get_text, (AvahiStringList * list), (list))
TOVRANE_FORWARD_AVAHI(common, void, avahi_threaded_poll_free, (AvahiThreadedPoll * poll), (poll))
TOVRANE_FORWARD_AVAHI(common, const AvahiPoll*, avahi_threaded_poll_get, (AvahiThreadedPoll * poll), (poll))
TOVRANE_FORWARD_AVAHI(common, void, avahi_threaded_poll_lock, (AvahiThreadedPoll * poll), (poll))
TOVRANE_FORWARD_AVAHI(common, AvahiThreadedPoll*, avahi_threaded_poll_new, (void), ())
TOVRANE_FORWARD_AVAHI(common, int, avahi_threaded_poll_start, (AvahiThreadedPoll * poll), (poll))
TOVRANE_FORWARD_AVAHI(common, int, avahi_threaded_poll_stop, (AvahiThreadedPoll * poll), (poll))
TOVRANE_FORWARD_AVAHI(common, void, avahi_threaded_poll_unlock, (AvahiThreadedPoll * poll), (poll))

#undef TOVRANE_FORWARD_AVAHI
