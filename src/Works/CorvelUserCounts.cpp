#include "Works/CorvelUserCounts.h"

#include "Base/Json.h"
#include "Base/SerialQueue.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Updates/HttpSession.h"
#include "Updates/UpdateFeed.h"
#include "Updates/Updater.h"

#include <atomic>

namespace {

// A request under way: its session lives until the answer is back on the main thread.
struct CountsRequest : CorvelUserCounts::Refresh {
    std::shared_ptr<HttpSession> session;
    std::shared_ptr<HttpSession::Task> task;
    std::atomic<bool> cancelled{false};
    void cancel() override
    {
        cancelled = true;
        if (task) task->cancel();
    }
};

struct NoRequest : CorvelUserCounts::Refresh {
    void cancel() override { }
};

}  // namespace

// One refreshIfNeeded() under way.
struct CorvelUserCounts::Call : Refresh {
    std::shared_ptr<Refresh> request;
    bool cancelled = false;
    void cancel() override
    {
        cancelled = true;
        if (request) request->cancel();
    }
};

std::shared_ptr<CorvelUserCounts> CorvelUserCounts::shared()
{
    return HostServices::current().service<CorvelUserCounts>(
        [] { return std::make_shared<CorvelUserCounts>(currentScheduler(), [] { return Updater::shared()->isSupported(); }); });
}

CorvelUserCounts::CorvelUserCounts(Scheduler& scheduler, std::function<bool()> isSupported)
    : m_scheduler(scheduler), m_isSupported(std::move(isSupported))
{
}

CorvelUserCounts::~CorvelUserCounts() { *m_alive = false; }

void CorvelUserCounts::publish(Counts counts)
{
    m_values = std::move(counts);
    m_observers.notify();
}

std::shared_ptr<CorvelUserCounts::Refresh> CorvelUserCounts::refreshIfNeeded()
{
    if (!m_isSupported || !m_isSupported()) return nullptr;
    if (m_inFlight) return nullptr;
    if (m_lastFetched && toSeconds(m_scheduler.uptime() - *m_lastFetched) < minimumInterval) return nullptr;
    m_inFlight = true;
    auto call = std::make_shared<Call>();
    m_call = call;  // kept until the answer, whether or not the caller keeps its handle
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<Call> weakCall = call;
    call->request = fetch(m_scheduler, [this, alive, weakCall](std::optional<Counts> counts) {
        const auto living = alive.lock();
        if (!living || !*living) return;
        m_inFlight = false;
        const auto caller = weakCall.lock();
        m_call.reset();
        if (!counts || !caller || caller->cancelled) return;
        m_lastFetched = m_scheduler.uptime();
        publish(std::move(*counts));
    });
    return call;
}

std::shared_ptr<CorvelUserCounts::Refresh> CorvelUserCounts::fetch(Scheduler& scheduler,
                                                                   std::function<void(std::optional<Counts>)> done)
{
    // Always the built-in address, never an override of the feed.
    const QUrl base = UpdateFeed::defaultURL();
    QUrl url;
    if (UpdateFeed::isWebURL(base) && base.isValid()) {
        url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        url.setPath(QStringLiteral("/api/v1/projects"));
    }
    if (!url.isValid() || url.isEmpty()) {
        MainQueue::async([done] { done(Counts{}); });
        return std::make_shared<NoRequest>();
    }
    HttpSession::Configuration configuration;
    configuration.requestTimeout = std::chrono::seconds(10);
    configuration.resourceTimeout = std::chrono::seconds(15);
    configuration.bodyLimit = bodyLimit;
    configuration.scheduler = &scheduler;
    // Made in a transfer process, as the update check is, when the program runs from its bundle.
    configuration.transferProcess = HttpSession::transferExecutable();
    auto request = std::make_shared<CountsRequest>();
    request->session = std::make_shared<HttpSession>(configuration);
    HttpSession::Request get;
    get.url = url;
    std::weak_ptr<CountsRequest> weak = request;
    request->task = request->session->create(get, [weak, done](HttpSession::Result result) {
        std::optional<Counts> counts;
        if (const auto* response = std::get_if<HttpSession::Response>(&result); response && response->status == 200)
            counts = decode(response->body);
        // The session is let go on the main thread, never on its own.
        MainQueue::async([weak, done, counts = std::move(counts)] {
            const auto request = weak.lock();
            if (request) request->session.reset();
            done(request && !request->cancelled ? counts : std::nullopt);
        });
    });
    request->task->resume();
    return request;
}

std::optional<CorvelUserCounts::Counts> CorvelUserCounts::decode(const QByteArray& body)
{
    const Json document = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto projects = document.find("projects");
    if (projects == document.end() || !projects->is_array()) return std::nullopt;
    Counts counts;
    for (const auto& project : *projects) {
        if (!project.is_object()) return std::nullopt;
        const auto slug = project.find("slug");
        if (slug == project.end() || !slug->is_string()) return std::nullopt;
        const auto stats = project.find("stats");
        if (stats == project.end() || stats->is_null()) continue;
        if (!stats->is_object()) return std::nullopt;
        const auto users = stats->find("users");
        if (users == stats->end() || users->is_null()) continue;
        if (!users->is_number_integer()) return std::nullopt;
        if (users->is_number_unsigned() && users->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        const std::int64_t value = users->get<std::int64_t>();
        if (value >= 0) counts[QString::fromStdString(slug->get<std::string>())] = value;
    }
    return counts;
}
