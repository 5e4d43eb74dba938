#pragma once

#include "Base/Scheduler.h"
#include "Platform/Linux/AvahiLibrary.h"
#include "Platform/ServiceDiscovery.h"

#include <memory>

// DNS-SD through the Avahi daemon (libavahi-client on a threaded poll of its own, started at the
// first advertisement or browse). The client is made so that a daemon that starts later is picked up: advertisements are announced once it
// runs, and a later browse finds it. Without a daemon a browse fails at once with Avahi's
// description (or the loader's reason when the library is missing) and advertising is logged once; a daemon that goes away fails every running browse
// once. Everything is handed to the caller's queue; resolution time-outs run on `scheduler`.
class AvahiServiceDiscovery final : public ServiceDiscovery {
public:
    // `library`: the client library's soname, loaded at the first advertisement, browse or
    // resolution (AvahiLibrary.h); without it every one of them fails as without a daemon.
    explicit AvahiServiceDiscovery(Scheduler& scheduler, const char* library = AvahiLibrary::client);
    ~AvahiServiceDiscovery() override;
    AvahiServiceDiscovery(const AvahiServiceDiscovery&) = delete;
    AvahiServiceDiscovery& operator=(const AvahiServiceDiscovery&) = delete;

    std::unique_ptr<Advertisement> advertise(const QString& instanceName, const QString& type, std::uint16_t port,
                                             const TXTEntries& txt) override;
    std::unique_ptr<Browser> browse(const QString& type, const QString& domain, Poster queue, ResultsHandler onResults,
                                    FailureHandler onFailure) override;
    void resolveHost(const Endpoint& endpoint, Duration timeout, Poster queue, HostCompletion completion) override;

    struct Core;

private:
    std::shared_ptr<Core> d;
};
