#include "Updates/Updater.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppVersion.h"
#include "Updates/UpdateFeed.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>
#include <utility>

namespace {

constexpr double hourlyInterval = 3600;
constexpr double recheckAfter = 43200;
constexpr double remindAfter = 259200;
const QString feedVariable = QStringLiteral("TOVRANE_UPDATE_FEED");
const QString autoInstallVariable = QStringLiteral("TOVRANE_UPDATE_AUTOINSTALL");

std::mutex& selfTestCheckLock()
{
    static std::mutex lock;
    return lock;
}

std::function<bool()>& selfTestCheckSlot()
{
    static std::function<bool()> check;
    return check;
}

// The feed's answer as the check sees it.
UpdateResult<ReleaseInfo> classifyFeedAnswer(const HttpSession::Result& result, const QUrl& feed, const QString& running)
{
    if (const auto* failure = std::get_if<HttpSession::Failure>(&result)) {
        switch (failure->kind) {
        case HttpSession::Failure::Kind::cancelled: return UpdateFailure::cancellation(failure->description);
        case HttpSession::Failure::Kind::bodyTooLarge: return UpdateError::invalidResponse();
        case HttpSession::Failure::Kind::transfer:
        case HttpSession::Failure::Kind::timedOut: return UpdateFailure::system(failure->description);
        }
    }
    const auto& response = std::get<HttpSession::Response>(result);
    if (response.status == 0) return UpdateError::server(0);
    if (response.status == 200) {
        if (response.body.isEmpty()) return UpdateError::server(200);
        return ReleaseInfo::parse(response.body, true);
    }
    if (response.status == 204) return ReleaseInfo{running, feed, QString(), std::nullopt};
    return UpdateError::server(response.status);
}

}  // namespace

Updater::Options Updater::processOptions()
{
    Options options;
    options.bundle = AppBundle::main();
    options.arguments = QCoreApplication::arguments();
    options.environment = QProcessEnvironment::systemEnvironment();
    std::lock_guard lock(selfTestCheckLock());
    options.selfTestRequested = selfTestCheckSlot();
    return options;
}

void Updater::setSelfTestCheck(std::function<bool()> check)
{
    std::lock_guard lock(selfTestCheckLock());
    selfTestCheckSlot() = std::move(check);
}

Updater::Updater(Options options)
    : defaults(options.defaults ? *options.defaults : UserDefaults::current()), m_options(std::move(options)),
      m_scheduler(m_options.scheduler ? *m_options.scheduler : currentScheduler())
{
    m_installWithoutAsking = allowsAutoInstall(m_options.environment);
    setLastChecked(defaults.date(lastCheckedKey));
}

Updater::~Updater()
{
    // An attempt under way is cancelled and waited for: once its owner has let the updater go, no
    // thread of it uses its clock or session (an install past its download ends its install).
    if (m_installTask) m_installTask->cancel();
    for (const QPointer<QThread>& thread : m_installThreads)
        if (thread) thread->wait();
}

std::shared_ptr<Updater> Updater::shared()
{
    return HostServices::current().service<Updater>([] { return std::make_shared<Updater>(processOptions()); });
}

void Updater::setLastChecked(std::optional<QDateTime> value)
{
    if (value)
        defaults.setDate(lastCheckedKey, *value);
    else
        defaults.remove(lastCheckedKey);
    m_lastChecked.set(std::move(value));
}

QDateTime Updater::now() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler.wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

QString Updater::runningVersion() const { return AppVersion::current(m_options.bundle); }

bool Updater::isSupported() const
{
    if (QFileInfo(m_options.bundle.path()).suffix() != QLatin1String("app")) return false;
    if (m_options.selfTestRequested && m_options.selfTestRequested()) return false;
    return !m_options.arguments.contains(QStringLiteral("--guide-test"));
}

bool Updater::allowsAutoInstall(const QProcessEnvironment& environment)
{
    if (!environment.contains(autoInstallVariable) || environment.value(autoInstallVariable) != QLatin1String("1")) return false;
    if (!environment.contains(feedVariable)) return false;
    const auto url = UpdateFeed::url(environment.value(feedVariable));
    return url && UpdateFeed::loopbackHosts.contains(url->host());
}

void Updater::setAutomatic(bool automatic)
{
    if (!isSupported()) return;
    if (!automatic) {
        m_timerActive = false;
        ++m_timerGeneration;
        return;
    }
    if (m_timerActive) return;
    m_timerActive = true;
    scheduleRepeat(++m_timerGeneration);
    std::weak_ptr<Updater> weak = weak_from_this();
    MainQueue::after(
        seconds(m_installWithoutAsking ? 1 : 20),
        [weak] {
            if (auto self = weak.lock()) self->scheduledTick();
        },
        m_scheduler);
}

void Updater::scheduleRepeat(std::uint64_t generation)
{
    std::weak_ptr<Updater> weak = weak_from_this();
    MainQueue::after(
        seconds(hourlyInterval),
        [weak, generation] {
            auto self = weak.lock();
            if (!self || !self->m_timerActive || self->m_timerGeneration != generation) return;
            self->scheduleRepeat(generation);
            self->scheduledTick();
        },
        m_scheduler);
}

void Updater::scheduledTick()
{
    if (!m_timerActive) return;
    if (!m_checkedThisRun) {
        check(false);
        return;
    }
    const auto& last = m_lastChecked.value();
    if (!last || last->msecsTo(now()) >= qint64(recheckAfter * 1000)) check(false);
}

void Updater::check(bool manual)
{
    if (!isSupported()) return;
    if (activity.value() != Activity::none()) return;
    activity = Activity::checking();
    if (manual) {
        problem = std::nullopt;
        lastCheckFailed = false;
    }
    const std::optional<QUrl> url = feedURL();
    if (!url) {
        finishCheck(UpdateError::invalidResponse(), manual);
        return;
    }
    fetchRelease(*url, manual);
}

std::optional<QUrl> Updater::feedURL() const
{
    QString text;
    if (m_options.environment.contains(feedVariable))
        text = m_options.environment.value(feedVariable);
    else if (const auto key = m_options.bundle.infoString(QStringLiteral("TovraneUpdateFeed")))
        text = *key;
    else
        text = UpdateFeed::defaultURL().toString(QUrl::FullyEncoded);
    return UpdateFeed::url(text);
}

HttpSession::Configuration Updater::sessionConfiguration() const
{
    HttpSession::Configuration configuration;
    configuration.requestTimeout = std::chrono::seconds(30);
    configuration.resourceTimeout = std::chrono::seconds(300);
    configuration.redirectDecision = [](const QUrl& from, const QUrl& to) { return allowedRedirect(from, to); };
    configuration.additionalCaCertificates = m_options.additionalCaCertificates;
    configuration.scheduler = &m_scheduler;
    return configuration;
}

HttpSession& Updater::session()
{
    if (!m_session) m_session = std::make_shared<HttpSession>(sessionConfiguration());
    return *m_session;
}

HttpSession& Updater::feedSession()
{
    if (!m_feedSession) {
        HttpSession::Configuration configuration = sessionConfiguration();
        configuration.transferProcess = HttpSession::transferExecutable();
        m_feedSession = std::make_unique<HttpSession>(std::move(configuration));
    }
    return *m_feedSession;
}

void Updater::fetchRelease(const QUrl& url, bool manual)
{
    const QString running = AppVersion::current(m_options.bundle);
    HttpSession::Request request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "Tovrane/" + running.toUtf8()}};
    request.timeout = std::chrono::seconds(20);
    // A feed trickled a byte at a time never trips the request time-out; the whole check ends by then.
    request.deadline = feedDeadline;
    request.bodyLimit = feedBodyLimit;
    std::weak_ptr<Updater> weak = weak_from_this();
    feedSession().start(std::move(request), [weak, url, manual, running](HttpSession::Result result) {
        auto classified = std::make_shared<UpdateResult<ReleaseInfo>>(classifyFeedAnswer(result, url, running));
        MainQueue::async([weak, classified, manual] {
            if (auto self = weak.lock()) self->finishCheck(*classified, manual);
        });
    });
}

void Updater::finishCheck(const UpdateResult<ReleaseInfo>& result, bool manual)
{
    // The feed's session, and its thread, lives for one check: nothing of it stays at rest.
    m_feedSession.reset();
    activity = Activity::none();
    if (const UpdateFailure* failure = result.failure()) {
        const QString description = failure->localizedDescription();
        Log::app().error(QStringLiteral("检查更新失败：%1").arg(description));
        if (manual) {
            lastCheckFailed = true;
            problem = description;
        }
        return;
    }
    const ReleaseInfo& release = *result.value();
    const QDateTime checkedAt = now();
    setLastChecked(checkedAt);
    m_checkedThisRun = true;
    lastCheckFailed = false;
    problem = std::nullopt;
    const QString running = AppVersion::current(m_options.bundle);
    const bool newer = AppVersion::isNewer(release.version, running);
    Log::app().notice(QStringLiteral("检查更新：最新 %1，正在用 %2").arg(release.version, running));
    if (!newer) {
        available = std::nullopt;
        return;
    }
    available = release;
    if (m_installWithoutAsking) {
        install();
        return;
    }
    if (!manual && !shouldRemind(release)) return;
    defaults.setString(promptedVersionKey, release.version);
    defaults.setDate(promptedAtKey, checkedAt);
    if (onFound) onFound(release, manual);
}

bool Updater::shouldRemind(const ReleaseInfo& release) const
{
    if (defaults.string(skippedVersionKey) == release.version) return false;
    const auto prompted = defaults.string(promptedVersionKey);
    if (!prompted || *prompted != release.version) return true;
    const auto at = defaults.date(promptedAtKey);
    if (!at) return true;
    return at->msecsTo(now()) >= qint64(remindAfter * 1000);
}

bool Updater::isSkipped(const ReleaseInfo& release) const
{
    const auto skipped = defaults.string(skippedVersionKey);
    return skipped && *skipped == release.version;
}

void Updater::cancel()
{
    if (activity.value().kind != Activity::Kind::downloading) return;
    m_installToken = QUuid::createUuid();
    if (m_installTask) m_installTask->cancel();
    m_installTask.reset();
    activity = Activity::none();
}

bool Updater::allowedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to)
{
    if (!to || !UpdateFeed::isWebURL(*to)) return false;
    if (!from || from->scheme().isEmpty() || from->scheme() != QLatin1String("https")) return true;
    return to->scheme() == QLatin1String("https");
}
