#include "Platform/Sim/SimServiceDiscovery.h"

#include "Base/Log.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace {

QString alternativeServiceName(const QString& name)
{
    // "name" → "name #2" → "name #3" …
    const qsizetype hash = name.lastIndexOf(QStringLiteral(" #"));
    if (hash > 0) {
        bool ok = false;
        const int n = name.mid(hash + 2).toInt(&ok);
        if (ok && n >= 2) return name.left(hash) + QStringLiteral(" #") + QString::number(n + 1);
    }
    return name + QStringLiteral(" #2");
}

}  // namespace

struct SimServiceDiscovery::State {
    explicit State(Scheduler& s) : scheduler(s) { }

    struct BrowserEntry {
        QString type;
        QString domain;
        Poster queue;
        ResultsHandler onResults;
        FailureHandler onFailure;
        std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
        bool failed = false;
    };

    Scheduler& scheduler;
    mutable std::mutex mutex;
    bool daemon = true;
    bool loggedAdvertising = false;
    std::map<ServiceId, Service> services;
    ServiceId nextService = 1;
    std::map<std::uint64_t, std::shared_ptr<BrowserEntry>> browsers;
    std::uint64_t nextBrowser = 1;
    int resolutionsStarted = 0;
    int resolutionsWaiting = 0;

    using Delivery = std::pair<Poster, std::function<void()>>;

    // Under the lock.
    bool nameTaken(const QString& name, const QString& type, ServiceId except) const
    {
        for (const auto& [id, s] : services)
            if (id != except && s.type == type && s.instanceName.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    QString freeName(QString name, const QString& type, ServiceId except) const
    {
        while (nameTaken(name, type, except)) name = alternativeServiceName(name);
        return name;
    }
    std::vector<Result> resultsFor(const BrowserEntry& b) const
    {
        std::vector<Result> results;
        for (const auto& [id, s] : services) {
            if (s.type != b.type || s.domain != b.domain) continue;
            Result r;
            r.instanceName = s.instanceName;
            r.type = s.type;
            r.domain = s.domain;
            r.txt = s.txt;
            if (s.hostAndPortEndpoint) {
                r.endpoint.host = s.host;
                r.endpoint.port = s.port;
            } else {
                r.endpoint.instanceName = s.instanceName;
                r.endpoint.type = s.type;
                r.endpoint.domain = s.domain;
                r.endpoint.interfaceIndex = 1;
                r.endpoint.protocol = 0;
            }
            results.push_back(std::move(r));
        }
        return results;
    }
    Delivery resultsDelivery(const std::shared_ptr<BrowserEntry>& b) const
    {
        return {b->queue, [alive = b->alive, handler = b->onResults, results = resultsFor(*b)] {
                    if (alive->load()) handler(results);
                }};
    }
    // Every running browser of `type` gets the whole current set.
    std::vector<Delivery> changed(const QString& type) const
    {
        std::vector<Delivery> out;
        if (!daemon) return out;
        for (const auto& [id, b] : browsers)
            if (!b->failed && b->type == type) out.push_back(resultsDelivery(b));
        return out;
    }
    static void deliver(std::vector<Delivery> deliveries)
    {
        for (auto& [queue, work] : deliveries)
            if (queue) queue(std::move(work));
    }
};

class SimServiceDiscovery::SimBrowser final : public Browser {
public:
    SimBrowser(std::weak_ptr<State> state, std::uint64_t id, std::shared_ptr<std::atomic<bool>> alive)
        : m_state(std::move(state)), m_id(id), m_alive(std::move(alive))
    {
    }
    ~SimBrowser() override
    {
        m_alive->store(false);
        if (auto state = m_state.lock()) {
            std::lock_guard guard(state->mutex);
            state->browsers.erase(m_id);
        }
    }

private:
    std::weak_ptr<State> m_state;
    std::uint64_t m_id;
    std::shared_ptr<std::atomic<bool>> m_alive;
};

class SimServiceDiscovery::SimAdvertisement final : public Advertisement {
public:
    SimAdvertisement(std::weak_ptr<State> state, ServiceId id) : m_state(std::move(state)), m_id(id) { }
    ~SimAdvertisement() override
    {
        auto state = m_state.lock();
        if (!state) return;
        std::vector<State::Delivery> deliveries;
        {
            std::lock_guard guard(state->mutex);
            auto found = state->services.find(m_id);
            if (found == state->services.end()) return;
            const QString type = found->second.type;
            state->services.erase(found);
            deliveries = state->changed(type);
        }
        State::deliver(std::move(deliveries));
    }
    void update(const QString& instanceName, const TXTEntries& txt) override
    {
        auto state = m_state.lock();
        if (!state) return;
        std::vector<State::Delivery> deliveries;
        {
            std::lock_guard guard(state->mutex);
            auto found = state->services.find(m_id);
            if (found == state->services.end()) return;
            found->second.instanceName = state->freeName(instanceName, found->second.type, m_id);
            found->second.txt = txt;
            deliveries = state->changed(found->second.type);
        }
        State::deliver(std::move(deliveries));
    }
    QString currentName() const override
    {
        auto state = m_state.lock();
        if (!state) return {};
        std::lock_guard guard(state->mutex);
        auto found = state->services.find(m_id);
        return found == state->services.end() ? QString() : found->second.instanceName;
    }

private:
    std::weak_ptr<State> m_state;
    ServiceId m_id;
};

QString SimServiceDiscovery::noDaemonDescription() { return QStringLiteral("Daemon not running"); }
QString SimServiceDiscovery::disconnectedDescription() { return QStringLiteral("Daemon connection failed"); }

SimServiceDiscovery::SimServiceDiscovery(Scheduler& scheduler) : d(std::make_shared<State>(scheduler)) { }
SimServiceDiscovery::~SimServiceDiscovery() = default;

std::unique_ptr<ServiceDiscovery::Advertisement> SimServiceDiscovery::advertise(const QString& instanceName, const QString& type,
                                                                                std::uint16_t port, const TXTEntries& txt)
{
    ServiceId id = 0;
    bool logNoDaemon = false;
    std::vector<State::Delivery> deliveries;
    {
        std::lock_guard guard(d->mutex);
        id = d->nextService++;
        Service s;
        s.instanceName = d->freeName(instanceName, type, 0);
        s.type = type;
        s.txt = txt;
        s.port = port;
        s.advertisedHere = true;
        d->services.emplace(id, std::move(s));
        if (!d->daemon && !d->loggedAdvertising) logNoDaemon = d->loggedAdvertising = true;
        deliveries = d->changed(type);
    }
    if (logNoDaemon) Log::sync().error(QStringLiteral("DNS-SD 广告暂不可用：%1").arg(noDaemonDescription()));
    State::deliver(std::move(deliveries));
    return std::make_unique<SimAdvertisement>(d, id);
}

std::unique_ptr<ServiceDiscovery::Browser> SimServiceDiscovery::browse(const QString& type, const QString& domain, Poster queue,
                                                                       ResultsHandler onResults, FailureHandler onFailure)
{
    auto entry = std::make_shared<State::BrowserEntry>();
    entry->type = type;
    entry->domain = domain;
    entry->queue = std::move(queue);
    entry->onResults = std::move(onResults);
    entry->onFailure = std::move(onFailure);
    std::uint64_t id = 0;
    std::vector<State::Delivery> deliveries;
    {
        std::lock_guard guard(d->mutex);
        id = d->nextBrowser++;
        d->browsers.emplace(id, entry);
        if (!d->daemon) {
            entry->failed = true;
            deliveries.emplace_back(entry->queue, [alive = entry->alive, handler = entry->onFailure] {
                if (alive->load()) handler(noDaemonDescription());
            });
        } else {
            bool any = false;
            for (const auto& [sid, s] : d->services) any = any || (s.type == type && s.domain == domain);
            if (any) deliveries.push_back(d->resultsDelivery(entry));
        }
    }
    State::deliver(std::move(deliveries));
    return std::make_unique<SimBrowser>(d, id, entry->alive);
}

void SimServiceDiscovery::resolveHost(const Endpoint& endpoint, Duration timeout, Poster queue, HostCompletion completion)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<HostCompletion>(std::move(completion));
    std::weak_ptr<State> weak = d;
    auto finish = [done, shared, queue, weak](std::optional<QString> host) {
        if (done->exchange(true)) return;
        if (auto state = weak.lock()) {
            std::lock_guard guard(state->mutex);
            --state->resolutionsWaiting;
        }
        if (queue) queue([shared, host = std::move(host)] { (*shared)(host); });
    };

    std::optional<Resolution> resolution;
    QString host;
    {
        std::lock_guard guard(d->mutex);
        ++d->resolutionsStarted;
        ++d->resolutionsWaiting;
        if (endpoint.isHostAndPort()) {
            resolution = Resolution::host;
            host = *endpoint.host;
        } else if (d->daemon) {
            for (const auto& [id, s] : d->services)
                if (s.instanceName == endpoint.instanceName && s.type == endpoint.type && s.domain == endpoint.domain) {
                    resolution = s.resolution;
                    host = s.host;
                }
        }
    }
    if (!resolution || *resolution == Resolution::fails) {
        finish(std::nullopt);
        return;
    }
    if (*resolution == Resolution::host) {
        finish(host);
        return;
    }
    d->scheduler.schedule(timeout, [finish] { finish(std::nullopt); });
}

SimServiceDiscovery::ServiceId SimServiceDiscovery::publish(Service service)
{
    ServiceId id = 0;
    std::vector<State::Delivery> deliveries;
    {
        std::lock_guard guard(d->mutex);
        id = d->nextService++;
        const QString type = service.type;
        d->services.emplace(id, std::move(service));
        deliveries = d->changed(type);
    }
    State::deliver(std::move(deliveries));
    return id;
}

void SimServiceDiscovery::change(ServiceId id, Service service)
{
    std::vector<State::Delivery> deliveries;
    {
        std::lock_guard guard(d->mutex);
        auto found = d->services.find(id);
        if (found == d->services.end()) return;
        const QString oldType = found->second.type;
        found->second = std::move(service);
        deliveries = d->changed(found->second.type);
        if (oldType != found->second.type) {
            auto more = d->changed(oldType);
            deliveries.insert(deliveries.end(), more.begin(), more.end());
        }
    }
    State::deliver(std::move(deliveries));
}

void SimServiceDiscovery::withdraw(ServiceId id)
{
    std::vector<State::Delivery> deliveries;
    {
        std::lock_guard guard(d->mutex);
        auto found = d->services.find(id);
        if (found == d->services.end()) return;
        const QString type = found->second.type;
        d->services.erase(found);
        deliveries = d->changed(type);
    }
    State::deliver(std::move(deliveries));
}

void SimServiceDiscovery::setDaemonRunning(bool running)
{
    std::vector<State::Delivery> deliveries;
    {
        std::lock_guard guard(d->mutex);
        if (d->daemon == running) return;
        d->daemon = running;
        if (running) {
            d->loggedAdvertising = false;
        } else {
            for (const auto& [id, b] : d->browsers) {
                if (b->failed) continue;
                b->failed = true;
                deliveries.emplace_back(b->queue, [alive = b->alive, handler = b->onFailure] {
                    if (alive->load()) handler(disconnectedDescription());
                });
            }
        }
    }
    State::deliver(std::move(deliveries));
}

std::vector<SimServiceDiscovery::Service> SimServiceDiscovery::services() const
{
    std::lock_guard guard(d->mutex);
    std::vector<Service> out;
    for (const auto& [id, s] : d->services) out.push_back(s);
    return out;
}

int SimServiceDiscovery::runningBrowsers() const
{
    std::lock_guard guard(d->mutex);
    int n = 0;
    for (const auto& [id, b] : d->browsers) n += b->failed ? 0 : 1;
    return n;
}

int SimServiceDiscovery::resolutionsStarted() const
{
    std::lock_guard guard(d->mutex);
    return d->resolutionsStarted;
}

int SimServiceDiscovery::resolutionsWaiting() const
{
    std::lock_guard guard(d->mutex);
    return d->resolutionsWaiting;
}
