#include "Platform/Linux/AvahiServiceDiscovery.h"

#include "Base/LazyLibrary.h"
#include "Base/Log.h"
#include "Platform/Linux/AvahiLibrary.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// Every use of the client, its browsers, resolvers and groups holds the threaded poll's lock; the
// poll's own callbacks already hold it.
class AvahiPollLock {
public:
    explicit AvahiPollLock(AvahiThreadedPoll* poll) : m_poll(poll)
    {
        if (m_poll) avahi_threaded_poll_lock(m_poll);
    }
    ~AvahiPollLock()
    {
        if (m_poll) avahi_threaded_poll_unlock(m_poll);
    }
    AvahiPollLock(const AvahiPollLock&) = delete;
    AvahiPollLock& operator=(const AvahiPollLock&) = delete;

private:
    AvahiThreadedPoll* m_poll;
};

QString avahiErrorText(int error) { return QString::fromUtf8(avahi_strerror(error)); }

QString alternativeName(const QString& name)
{
    char* next = avahi_alternative_service_name(name.toUtf8().constData());
    const QString result = next ? QString::fromUtf8(next) : name + QStringLiteral(" #2");
    avahi_free(next);
    return result;
}

// The TXT record for Avahi. Avahi's list grows at its head and is written to the wire from its
// tail, so adding the entries first to last keeps the record's order (as avahi-publish does).
AvahiStringList* avahiTXT(const ServiceDiscovery::TXTEntries& entries)
{
    AvahiStringList* list = nullptr;
    for (const QByteArray& s : ServiceDiscovery::txtStrings(entries))
        list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const std::uint8_t*>(s.constData()), std::size_t(s.size()));
    return list;
}

// A resolved record's list holds the strings in wire order.
ServiceDiscovery::TXTEntries entriesOf(AvahiStringList* list)
{
    std::vector<QByteArray> strings;
    // A record holds at most 64 KiB; more entries than bytes cannot be real.
    for (AvahiStringList* l = list; l && strings.size() < 65536; l = avahi_string_list_get_next(l))
        strings.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(l)),
                             qsizetype(avahi_string_list_get_size(l)));
    return ServiceDiscovery::parseTXTStrings(strings);
}

}  // namespace

struct AvahiBrowserState;
struct AvahiAdvertState;
struct AvahiResolveState;

struct AvahiServiceDiscovery::Core {
    Core(Scheduler& s, const char* library) : scheduler(s), library(library) { }
    ~Core();

    Scheduler& scheduler;
    const char* const library;
    // Made at the first advertisement, browse or resolution, which loads the library.
    std::once_flag pollMade;
    AvahiThreadedPoll* poll = nullptr;
    QString libraryMissing;  // the loader's reason when the library does not load
    bool pollStarted = false;
    AvahiClient* client = nullptr;
    int clientError = 0;
    bool loggedAdvertising = false;
    std::set<AvahiBrowserState*> browsers;
    std::set<AvahiAdvertState*> adverts;
    std::map<std::uint64_t, std::unique_ptr<AvahiResolveState>> resolves;
    std::uint64_t nextResolve = 1;

    // Before the lock is first taken; any thread.
    void makePoll();
    // Under the lock.
    void makeClient();
    // Avahi's description of `error`, or why the library is missing.
    QString errorText(int error) const;
    bool connected() const;
    void clientChanged(AvahiClient* c, AvahiClientState state);
    void logAdvertisingOnce(const QString& description);
};

struct AvahiBrowserState {
    AvahiServiceDiscovery::Core* core = nullptr;
    QString type;
    QString domain;
    ServiceDiscovery::Poster queue;
    ServiceDiscovery::ResultsHandler onResults;
    ServiceDiscovery::FailureHandler onFailure;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    bool failed = false;
    AvahiServiceBrowser* browser = nullptr;

    struct Entry {
        AvahiBrowserState* owner = nullptr;
        AvahiIfIndex interface = AVAHI_IF_UNSPEC;
        AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
        QByteArray name, type, domain;
        AvahiServiceResolver* resolver = nullptr;
        std::optional<ServiceDiscovery::Result> result;
    };
    std::list<Entry> entries;  // stable addresses: each is its resolver's user data

    // Under the lock.
    void freeAvahi()
    {
        for (Entry& e : entries)
            if (e.resolver) avahi_service_resolver_free(e.resolver);
        entries.clear();
        if (browser) avahi_service_browser_free(browser);
        browser = nullptr;
    }
    void fail(const QString& description)
    {
        freeAvahi();
        if (failed) return;
        failed = true;
        if (queue)
            queue([alive = alive, handler = onFailure, description] {
                if (alive->load() && handler) handler(description);
            });
    }
    void publish()
    {
        std::vector<ServiceDiscovery::Result> results;
        QSet<QString> seen;
        // One result per service, although Avahi reports it per interface and address family.
        for (const Entry& e : entries) {
            if (!e.result) continue;
            const QString key = e.result->instanceName + QLatin1Char('\n') + e.result->type + QLatin1Char('\n')
                                + e.result->domain;
            if (seen.contains(key)) continue;
            seen.insert(key);
            results.push_back(*e.result);
        }
        if (queue)
            queue([alive = alive, handler = onResults, results = std::move(results)] {
                if (alive->load() && handler) handler(results);
            });
    }
};

struct AvahiAdvertState {
    AvahiServiceDiscovery::Core* core = nullptr;
    QString name;
    QString type;
    std::uint16_t port = 0;
    ServiceDiscovery::TXTEntries txt;
    AvahiEntryGroup* group = nullptr;

    // Under the lock; does nothing until the daemon runs.
    void announce(AvahiClient* client);
};

struct AvahiResolveState {
    AvahiServiceDiscovery::Core* core = nullptr;
    std::uint64_t id = 0;
    ServiceDiscovery::Poster queue;
    ServiceDiscovery::HostCompletion completion;
    AvahiServiceResolver* resolver = nullptr;
    Scheduler::TimerId timer = 0;
    bool done = false;

    // Under the lock. Ends the resolution and forgets this state.
    void finish(std::optional<QString> host)
    {
        if (done) return;
        done = true;
        if (resolver) avahi_service_resolver_free(resolver);
        resolver = nullptr;
        if (timer) core->scheduler.cancel(timer);
        if (queue)
            queue([completion = std::move(completion), host = std::move(host)] {
                if (completion) completion(host);
            });
        core->resolves.erase(id);  // destroys this
    }
};

namespace {

void avahiClientCallback(AvahiClient* c, AvahiClientState state, void* userdata)
{
    static_cast<AvahiServiceDiscovery::Core*>(userdata)->clientChanged(c, state);
}

void avahiGroupCallback(AvahiEntryGroup* g, AvahiEntryGroupState state, void* userdata)
{
    auto* advert = static_cast<AvahiAdvertState*>(userdata);
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another host holds the name: take the next one Avahi offers.
        advert->name = alternativeName(advert->name);
        advert->announce(avahi_entry_group_get_client(g));
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        Log::sync().error(
            QStringLiteral("DNS-SD 广告失败：%1").arg(avahiErrorText(avahi_client_errno(avahi_entry_group_get_client(g)))));
    }
}

void avahiEntryResolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                        const char* type, const char* domain, const char*, const AvahiAddress*, std::uint16_t,
                        AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
{
    auto* entry = static_cast<AvahiBrowserState::Entry*>(userdata);
    if (event != AVAHI_RESOLVER_FOUND) return;  // known only once its TXT record is
    ServiceDiscovery::Result r;
    r.instanceName = QString::fromUtf8(name ? name : "");
    r.type = QString::fromUtf8(type ? type : "");
    r.domain = QString::fromUtf8(domain ? domain : "");
    r.txt = entriesOf(txt);
    r.endpoint.instanceName = QString::fromUtf8(entry->name);
    r.endpoint.type = QString::fromUtf8(entry->type);
    r.endpoint.domain = QString::fromUtf8(entry->domain);
    r.endpoint.interfaceIndex = entry->interface;
    r.endpoint.protocol = entry->protocol;
    entry->result = std::move(r);
    entry->owner->publish();
}

void avahiBrowserCallback(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                          const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
{
    auto* state = static_cast<AvahiBrowserState*>(userdata);
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        state->entries.emplace_back();
        AvahiBrowserState::Entry& e = state->entries.back();
        e.owner = state;
        e.interface = interface;
        e.protocol = protocol;
        e.name = name ? QByteArray(name) : QByteArray();
        e.type = type ? QByteArray(type) : QByteArray();
        e.domain = domain ? QByteArray(domain) : QByteArray();
        // Kept open: it reports again whenever the service's record changes.
        e.resolver = avahi_service_resolver_new(avahi_service_browser_get_client(b), interface, protocol, name, type, domain,
                                                AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), avahiEntryResolved, &e);
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        bool changed = false;
        for (auto it = state->entries.begin(); it != state->entries.end();) {
            if (it->interface == interface && it->protocol == protocol && it->name == name && it->type == type
                && it->domain == domain) {
                changed = changed || it->result.has_value();
                if (it->resolver) avahi_service_resolver_free(it->resolver);
                it = state->entries.erase(it);
            } else {
                ++it;
            }
        }
        if (changed) state->publish();
        break;
    }
    case AVAHI_BROWSER_FAILURE: state->fail(avahiErrorText(avahi_client_errno(avahi_service_browser_get_client(b)))); break;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW: break;
    }
}

void avahiHostResolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*, const char*,
                       const char*, const char*, const AvahiAddress* address, std::uint16_t, AvahiStringList*,
                       AvahiLookupResultFlags, void* userdata)
{
    auto* state = static_cast<AvahiResolveState*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && address) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        state->finish(QString::fromLatin1(text));
    } else {
        state->finish(std::nullopt);
    }
}

}  // namespace

void AvahiAdvertState::announce(AvahiClient* client)
{
    if (!client) return;
    const AvahiClientState state = avahi_client_get_state(client);
    if (state != AVAHI_CLIENT_S_RUNNING) return;
    if (!group) {
        group = avahi_entry_group_new(client, avahiGroupCallback, this);
        if (!group) {
            Log::sync().error(QStringLiteral("DNS-SD 广告失败：%1").arg(avahiErrorText(avahi_client_errno(client))));
            return;
        }
    } else {
        avahi_entry_group_reset(group);
    }
    AvahiStringList* list = avahiTXT(txt);
    for (int attempt = 0; attempt < 32; ++attempt) {
        int result = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                          name.toUtf8().constData(), type.toUtf8().constData(), nullptr, nullptr,
                                                          port, list);
        if (result == AVAHI_ERR_COLLISION) {
            name = alternativeName(name);
            continue;
        }
        if (result >= 0) result = avahi_entry_group_commit(group);
        if (result < 0) Log::sync().error(QStringLiteral("DNS-SD 广告失败：%1").arg(avahiErrorText(result)));
        break;
    }
    avahi_string_list_free(list);
}

AvahiServiceDiscovery::Core::~Core()
{
    if (!poll) return;
    if (pollStarted) avahi_threaded_poll_stop(poll);
    for (AvahiBrowserState* b : browsers) {
        b->alive->store(false);
        b->freeAvahi();
    }
    for (AvahiAdvertState* a : adverts) {
        if (a->group) avahi_entry_group_free(a->group);
        a->group = nullptr;
    }
    while (!resolves.empty()) resolves.begin()->second->finish(std::nullopt);
    if (client) avahi_client_free(client);
    avahi_threaded_poll_free(poll);
}

void AvahiServiceDiscovery::Core::makePoll()
{
    std::call_once(pollMade, [this] {
        if (LazyLibrary::available(library, &libraryMissing)) poll = avahi_threaded_poll_new();
    });
}

QString AvahiServiceDiscovery::Core::errorText(int error) const
{
    if (!libraryMissing.isEmpty()) return QStringLiteral("Avahi 库无法加载（%1）").arg(libraryMissing);
    return avahiErrorText(error);
}

void AvahiServiceDiscovery::Core::makeClient()
{
    if (client || !poll) return;
    // The poll's thread runs from the first use on; it waits for the lock its caller holds.
    if (!pollStarted) pollStarted = avahi_threaded_poll_start(poll) == 0;
    int error = 0;
    // Not failing without a daemon: the client waits for one to appear.
    client = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL, avahiClientCallback, this, &error);
    clientError = client ? 0 : error;
}

bool AvahiServiceDiscovery::Core::connected() const
{
    if (!client) return false;
    const AvahiClientState state = avahi_client_get_state(client);
    return state == AVAHI_CLIENT_S_RUNNING || state == AVAHI_CLIENT_S_REGISTERING || state == AVAHI_CLIENT_S_COLLISION;
}

void AvahiServiceDiscovery::Core::logAdvertisingOnce(const QString& description)
{
    if (loggedAdvertising) return;
    loggedAdvertising = true;
    Log::sync().error(QStringLiteral("DNS-SD 广告暂不可用：%1").arg(description));
}

void AvahiServiceDiscovery::Core::clientChanged(AvahiClient* c, AvahiClientState state)
{
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        client = c;
        loggedAdvertising = false;
        for (AvahiAdvertState* a : adverts) a->announce(c);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon renames the host: announce again once it runs.
        client = c;
        for (AvahiAdvertState* a : adverts)
            if (a->group) avahi_entry_group_reset(a->group);
        break;
    case AVAHI_CLIENT_CONNECTING:
        client = c;
        if (!adverts.empty()) logAdvertisingOnce(avahiErrorText(AVAHI_ERR_NO_DAEMON));
        break;
    case AVAHI_CLIENT_FAILURE: {
        // The daemon went away: every browse fails once, resolutions end, advertisements wait for
        // a new client that waits for the daemon to come back.
        const QString description = avahiErrorText(avahi_client_errno(c));
        for (AvahiBrowserState* b : browsers) b->fail(description);
        for (AvahiAdvertState* a : adverts) {
            if (a->group) avahi_entry_group_free(a->group);
            a->group = nullptr;
        }
        while (!resolves.empty()) resolves.begin()->second->finish(std::nullopt);
        avahi_client_free(c);
        client = nullptr;
        makeClient();
        break;
    }
    }
}

namespace {

class AvahiBrowserHandle final : public ServiceDiscovery::Browser {
public:
    AvahiBrowserHandle(std::shared_ptr<AvahiServiceDiscovery::Core> core, std::unique_ptr<AvahiBrowserState> state)
        : m_core(std::move(core)), m_state(std::move(state))
    {
    }
    ~AvahiBrowserHandle() override
    {
        AvahiPollLock lock(m_core->poll);
        m_state->alive->store(false);
        m_state->freeAvahi();
        m_core->browsers.erase(m_state.get());
    }

private:
    std::shared_ptr<AvahiServiceDiscovery::Core> m_core;
    std::unique_ptr<AvahiBrowserState> m_state;
};

class AvahiAdvertHandle final : public ServiceDiscovery::Advertisement {
public:
    AvahiAdvertHandle(std::shared_ptr<AvahiServiceDiscovery::Core> core, std::unique_ptr<AvahiAdvertState> state)
        : m_core(std::move(core)), m_state(std::move(state))
    {
    }
    ~AvahiAdvertHandle() override
    {
        AvahiPollLock lock(m_core->poll);
        if (m_state->group) avahi_entry_group_free(m_state->group);
        m_state->group = nullptr;
        m_core->adverts.erase(m_state.get());
    }
    void update(const QString& instanceName, const ServiceDiscovery::TXTEntries& txt) override
    {
        AvahiPollLock lock(m_core->poll);
        m_state->name = instanceName;
        m_state->txt = txt;
        m_state->announce(m_core->client);
    }
    QString currentName() const override
    {
        AvahiPollLock lock(m_core->poll);
        return m_state->name;
    }

private:
    std::shared_ptr<AvahiServiceDiscovery::Core> m_core;
    std::unique_ptr<AvahiAdvertState> m_state;
};

}  // namespace

AvahiServiceDiscovery::AvahiServiceDiscovery(Scheduler& scheduler, const char* library)
    : d(std::make_shared<Core>(scheduler, library))
{
    // Nothing reaches the system bus, nor is the library loaded, until sharing first advertises,
    // browses or resolves.
}

AvahiServiceDiscovery::~AvahiServiceDiscovery() = default;

std::unique_ptr<ServiceDiscovery::Advertisement>
AvahiServiceDiscovery::advertise(const QString& instanceName, const QString& type, std::uint16_t port, const TXTEntries& txt)
{
    auto state = std::make_unique<AvahiAdvertState>();
    state->core = d.get();
    state->name = instanceName;
    state->type = type;
    state->port = port;
    state->txt = txt;
    d->makePoll();
    {
        AvahiPollLock lock(d->poll);
        d->makeClient();
        d->adverts.insert(state.get());
        if (!d->client)
            d->logAdvertisingOnce(d->errorText(d->clientError));
        else if (avahi_client_get_state(d->client) == AVAHI_CLIENT_CONNECTING)
            d->logAdvertisingOnce(avahiErrorText(AVAHI_ERR_NO_DAEMON));
        else
            state->announce(d->client);
    }
    return std::make_unique<AvahiAdvertHandle>(d, std::move(state));
}

std::unique_ptr<ServiceDiscovery::Browser> AvahiServiceDiscovery::browse(const QString& type, const QString& domain, Poster queue,
                                                                         ResultsHandler onResults, FailureHandler onFailure)
{
    // Avahi has no peer-to-peer links to leave out: it browses the host's own interfaces.
    auto state = std::make_unique<AvahiBrowserState>();
    state->core = d.get();
    state->type = type;
    state->domain = domain;
    state->queue = std::move(queue);
    state->onResults = std::move(onResults);
    state->onFailure = std::move(onFailure);
    d->makePoll();
    {
        AvahiPollLock lock(d->poll);
        d->makeClient();
        d->browsers.insert(state.get());
        if (!d->client) {
            state->fail(d->errorText(d->clientError ? d->clientError : AVAHI_ERR_NO_DAEMON));
        } else if (!d->connected()) {
            state->fail(avahiErrorText(AVAHI_ERR_NO_DAEMON));
        } else {
            state->browser = avahi_service_browser_new(d->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.toUtf8().constData(),
                                                       domain.toUtf8().constData(), AvahiLookupFlags(0), avahiBrowserCallback,
                                                       state.get());
            if (!state->browser) state->fail(avahiErrorText(avahi_client_errno(d->client)));
        }
    }
    return std::make_unique<AvahiBrowserHandle>(d, std::move(state));
}

void AvahiServiceDiscovery::resolveHost(const Endpoint& endpoint, Duration timeout, Poster queue, HostCompletion completion)
{
    if (endpoint.isHostAndPort()) {
        if (queue) queue([completion = std::move(completion), host = *endpoint.host] { completion(host); });
        return;
    }
    d->makePoll();
    AvahiPollLock lock(d->poll);
    auto owned = std::make_unique<AvahiResolveState>();
    AvahiResolveState* state = owned.get();
    state->core = d.get();
    state->id = d->nextResolve++;
    state->queue = std::move(queue);
    state->completion = std::move(completion);
    d->resolves.emplace(state->id, std::move(owned));
    if (!d->connected()) {
        state->finish(std::nullopt);
        return;
    }
    // An IPv4 address where the service has one: it can be dialed without a scope.
    state->resolver = avahi_service_resolver_new(d->client, endpoint.interfaceIndex, endpoint.protocol,
                                                 endpoint.instanceName.toUtf8().constData(), endpoint.type.toUtf8().constData(),
                                                 endpoint.domain.toUtf8().constData(), AVAHI_PROTO_INET, AvahiLookupFlags(0),
                                                 avahiHostResolved, state);
    if (!state->resolver) {
        state->finish(std::nullopt);
        return;
    }
    std::weak_ptr<Core> weak = d;
    state->timer = d->scheduler.schedule(timeout, [weak, id = state->id] {
        auto core = weak.lock();
        if (!core) return;
        AvahiPollLock lock(core->poll);
        auto found = core->resolves.find(id);
        if (found == core->resolves.end()) return;
        found->second->timer = 0;
        found->second->finish(std::nullopt);
    });
}
