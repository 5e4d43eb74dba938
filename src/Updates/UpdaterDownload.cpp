// The first half of installing a release: the attempt, the downloads from the candidates, the
// size, digest and signature files, and the reports of failures and progress.

#include "Updates/Updater.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Base/WriteAll.h"
#include "Platform/Workspace.h"
#include "Shared/AppState.h"
#include "Shared/Localization.h"
#include "Shared/PrivateTemporary.h"
#include "Updates/UpdateFeed.h"
#include "Updates/UpdateSigning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t signatureReadLimit = 1024;
constexpr std::size_t digestReadSize = 1024 * 1024;

UpdateFailure transferFailure(const HttpSession::Failure& failure)
{
    switch (failure.kind) {
    case HttpSession::Failure::Kind::cancelled: return UpdateFailure::cancellation(failure.description);
    case HttpSession::Failure::Kind::bodyTooLarge: return UpdateError::oversized();
    case HttpSession::Failure::Kind::transfer:
    case HttpSession::Failure::Kind::timedOut: return UpdateFailure::system(failure.description);
    }
    return UpdateFailure::system(failure.description);
}

// A new file, opened exclusively without following a link, readable by this user only.
int createPrivateFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Runs one request to its end on the calling thread (never the session's).
HttpSession::Result runRequest(HttpSession& session, HttpSession::Request request, Updater::DownloadHandle& handle)
{
    auto promise = std::make_shared<std::promise<HttpSession::Result>>();
    auto future = promise->get_future();
    handle.start(
        session.create(std::move(request), [promise](HttpSession::Result result) { promise->set_value(std::move(result)); }));
    return future.get();
}

bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

}  // namespace

// ---- DownloadHandle and InstallTask ----

void Updater::DownloadHandle::start(const std::shared_ptr<HttpSession::Task>& task)
{
    bool cancelled = false;
    {
        std::lock_guard lock(m_lock);
        m_task = task;
        cancelled = m_cancelled;
    }
    if (cancelled) task->cancel();
    task->resume();
}

void Updater::DownloadHandle::cancel()
{
    std::shared_ptr<HttpSession::Task> task;
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        task = m_task;
    }
    if (task) task->cancel();
}

bool Updater::DownloadHandle::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

bool Updater::DownloadHandle::shouldReport(double fraction)
{
    const double now = toSeconds(m_clock.uptime());
    std::lock_guard lock(m_lock);
    if (fraction == m_lastReportedFraction) return false;
    const double since = now - m_lastReportedTime;
    const bool report = fraction <= 0 || fraction >= 1 || (since >= 0.1 && std::fabs(fraction - m_lastReportedFraction) >= 0.01)
                        || since >= 0.25;
    if (!report) return false;
    m_lastReportedTime = now;
    m_lastReportedFraction = fraction;
    return true;
}

void Updater::InstallTask::cancel()
{
    m_cancelled = true;
    std::shared_ptr<DownloadHandle> download;
    {
        std::lock_guard lock(m_lock);
        download = m_download;
    }
    if (download) download->cancel();
    decide(false);
}

void Updater::InstallTask::decide(bool proceed)
{
    {
        std::lock_guard lock(m_lock);
        if (m_decision) return;
        m_decision = proceed && !m_cancelled;
    }
    m_decided.notify_all();
}

bool Updater::InstallTask::waitForDecision(std::chrono::seconds timeout)
{
    std::unique_lock lock(m_lock);
    m_decided.wait_for(lock, timeout, [this] { return m_decision.has_value(); });
    return m_decision.value_or(false);
}

void Updater::InstallTask::setDownload(std::shared_ptr<DownloadHandle> handle)
{
    {
        std::lock_guard lock(m_lock);
        m_download = handle;
    }
    // A cancellation that came before the registration still reaches it.
    if (m_cancelled && handle) handle->cancel();
}

// ---- Starting and running an attempt ----

struct Updater::Attempt {
    std::weak_ptr<Updater> updater;
    ReleaseInfo release;
    QString bundlePath;
    QString folder;
    QUuid token;
    std::shared_ptr<InstallTask> task;
    std::shared_ptr<HttpSession> session;
    const Clock* clock = nullptr;
    AppBundle running;
    std::function<void(const QString&)> relaunch;
};

void Updater::install()
{
    const auto release = available.value();
    if (!release) return;
    if (activity.value() != Activity::none()) return;
    if (!release->package) {
        Workspace::current().open(UpdateFeed::projectURL());
        return;
    }
    problem = std::nullopt;
    lastCheckFailed = false;
    activity = Activity::downloading(0.0);

    const QString bundlePath = m_options.bundle.path();
    m_installToken = QUuid::createUuid();
    const QUuid token = m_installToken;
    const QString temporary = m_options.temporaryFolder.isEmpty() ? PrivateTemporary::folder().value_or(QString())
                                                                  : m_options.temporaryFolder;
    auto task = std::make_shared<InstallTask>();
    m_installTask = task;
    if (temporary.isEmpty()) {
        fail(UpdateFailure::system(L("没有只属于你的临时文件夹，无法下载。")), token);
        return;
    }
    session();  // made here, on the main thread
    Attempt attempt;
    attempt.updater = weak_from_this();
    attempt.release = *release;
    attempt.bundlePath = bundlePath;
    attempt.folder = temporary + QStringLiteral("/Tovrane-update-")
                     + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    attempt.token = token;
    attempt.task = task;
    attempt.session = m_session;
    attempt.clock = &m_scheduler;
    attempt.running = m_options.bundle;
    attempt.relaunch = m_options.relaunch;
    QThread* thread = QThread::create([attempt] {
        runInstall(attempt);
        QDir(attempt.folder).removeRecursively();
    });
    thread->setObjectName(QStringLiteral("Tovrane.Updater.install"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    std::erase_if(m_installThreads, [](const QPointer<QThread>& t) { return t.isNull(); });
    m_installThreads.emplace_back(thread);
    thread->start();
}

void Updater::runInstall(const Attempt& attempt)
{
    const std::weak_ptr<Updater>& weak = attempt.updater;
    const QUuid& token = attempt.token;
    const auto& task = attempt.task;
    const ReleaseInfo& release = attempt.release;
    const QString& folder = attempt.folder;
    const QString& bundlePath = attempt.bundlePath;
    HttpSession& network = *attempt.session;
    const Clock& clock = *attempt.clock;
    const auto progress = [weak, token](double fraction) {
        MainQueue::async([weak, token, fraction] {
            auto self = weak.lock();
            if (!self || self->m_installToken != token || self->activity.value().kind != Activity::Kind::downloading) return;
            self->activity = Activity::downloading(fraction);
        });
    };
    const ReleaseInfo::Package& package = *release.package;
    const auto fetched = fetchPackage(
        package, [&](const QUrl& url) { return downloadFile(network, url, folder, package.size, progress, task.get(), clock); },
        [&](const QUrl& url, const QString& file) { return downloadSignature(network, url, file, task.get()); }, *task);
    if (const UpdateFailure* failure = fetched.failure()) {
        report(weak, *failure, token);
        return;
    }

    // On the main thread: the attempt goes on only while it is still the current one (a released
    // updater cancels it, which decides too).
    MainQueue::async([weak, token, task] {
        auto self = weak.lock();
        const bool current = self && !task->isCancelled() && self->m_installToken == token;
        if (current) self->activity = Activity::installing();
        task->decide(current);
    });
    if (!task->waitForDecision(std::chrono::seconds(60))) {
        report(weak, UpdateFailure::cancellation(), token);
        return;
    }

    const QString temporary = QFileInfo(folder).path();
    const Outcome installed = installPackage(*fetched.value(), bundlePath, release.version, attempt.running, temporary);
    if (const UpdateFailure* failure = installed.failure()) {
        report(weak, *failure, token);
        return;
    }

    // The hand-off: the new bundle is in place; the program quits and opens it.
    QDir(folder).removeRecursively();
    Log::app().notice(QStringLiteral("已更新到 %1，重新打开").arg(release.version));
    MainQueue::async([relaunch = attempt.relaunch, bundlePath] {
        if (relaunch)
            relaunch(bundlePath);
        else
            AppState::relaunch(false, bundlePath, QCoreApplication::applicationPid());
    });
}

void Updater::fail(const UpdateFailure& failure, const QUuid& token) { report(weak_from_this(), failure, token); }

void Updater::report(const std::weak_ptr<Updater>& weak, const UpdateFailure& failure, const QUuid& token)
{
    MainQueue::async([weak, failure, token] {
        auto self = weak.lock();
        if (!self || self->m_installToken != token) return;
        const bool cancelled = failure.isCancellation() || (self->m_installTask && self->m_installTask->isCancelled());
        if (cancelled) {
            if (self->activity.value().kind == Activity::Kind::downloading) self->activity = Activity::none();
            self->m_installTask.reset();
            return;
        }
        const QString description = failure.localizedDescription();
        Log::app().error(QStringLiteral("更新失败：%1").arg(description));
        self->activity = Activity::none();
        self->m_installTask.reset();
        self->lastCheckFailed = false;
        self->problem = description;
    });
}

// ---- Fetching ----

UpdateResult<QString> Updater::fetchPackage(const ReleaseInfo::Package& package, const DownloadOperation& download,
                                            const std::function<Outcome(const QUrl&, const QString&)>& fetchSignature,
                                            const InstallTask& task)
{
    const QList<QUrl> candidates = package.candidates();
    if (candidates.isEmpty()) return UpdateError::invalidResponse();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QUrl& candidate = candidates[i];
        if (task.isCancelled()) return UpdateFailure::cancellation();
        QString file;
        const auto attempt = [&]() -> Outcome {
            const auto downloaded = download(candidate);
            if (const UpdateFailure* failure = downloaded.failure()) return *failure;
            file = downloaded.value()->file;
            if (!isSuccessStatus(downloaded.value()->status)) return UpdateError::server(downloaded.value()->status);
            const Outcome digest = verifyDigest(file, package.sha256, package.size);
            if (digest.failure()) return digest;
            const Outcome signature = fetchSignature(signatureURL(candidate), file + QStringLiteral(".sig"));
            if (signature.failure()) return signature;
            if (task.isCancelled()) return UpdateFailure::cancellation();
            return std::monostate{};
        };
        const Outcome outcome = attempt();
        const UpdateFailure* failure = outcome.failure();
        if (!failure) return file;
        if (!file.isEmpty()) {
            QFile::remove(file);
            QFile::remove(file + QStringLiteral(".sig"));
        }
        if (task.isCancelled() || failure->isCancellation()) return UpdateFailure::cancellation();
        Log::app().error(QStringLiteral("第 %1/%2 个下载地址（%3）失败：%4")
                             .arg(i + 1)
                             .arg(candidates.size())
                             .arg(candidate.host(), failure->localizedDescription()));
        if (i + 1 == candidates.size()) return *failure;
    }
    return UpdateError::invalidResponse();
}

QUrl Updater::signatureURL(const QUrl& package)
{
    QUrl url = package;
    url.setPath(package.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url;
}

UpdateResult<Updater::Download> Updater::downloadFile(HttpSession& session, const QUrl& from, const QString& into,
                                                      std::optional<std::int64_t> expectedSize,
                                                      const std::function<void(double)>& progress, InstallTask* task,
                                                      const Clock& clock)
{
    auto handle = std::make_shared<DownloadHandle>(clock);
    if (task) task->setDownload(handle);
    if (!QDir().mkpath(into) || !QFile::setPermissions(into, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return UpdateFailure::system(L("无法创建下载文件夹。"));
    const QString file = into + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ReleaseInfo::packageSuffix;
    const int fd = createPrivateFile(file);
    if (fd < 0) return UpdateFailure::systemCall(errno);

    HttpSession::Request request;
    request.url = from;
    request.timeout = std::chrono::seconds(30);
    request.bodyLimit = expectedSize;
    request.bodySink = [fd](const QByteArray& chunk) { return Descriptor::writeAll(fd, chunk); };
    if (progress) {
        request.onProgress = [handle, progress, expectedSize](std::int64_t received, std::optional<std::int64_t> announced) {
            const std::optional<std::int64_t> total = expectedSize && *expectedSize > 0 ? expectedSize : announced;
            if (!total || *total <= 0) return;
            const double fraction = std::min(1.0, double(received) / double(*total));
            if (handle->shouldReport(fraction)) progress(fraction);
        };
    }
    const HttpSession::Result result = runRequest(session, std::move(request), *handle);
    const bool closed = ::close(fd) == 0;
    if (task) task->setDownload(nullptr);
    if (const auto* failure = std::get_if<HttpSession::Failure>(&result)) {
        QFile::remove(file);
        return transferFailure(*failure);
    }
    if (!closed) {
        QFile::remove(file);
        return UpdateFailure::systemCall(errno);
    }
    return Download{file, std::get<HttpSession::Response>(result).status};
}

Updater::Outcome Updater::downloadSignature(HttpSession& session, const QUrl& from, const QString& file, InstallTask* task)
{
    // No progress is reported for a signature: the handle's clock is never read.
    auto handle = std::make_shared<DownloadHandle>(Scheduler::system());
    if (task) task->setDownload(handle);
    HttpSession::Request request;
    request.url = from;
    request.timeout = std::chrono::seconds(30);
    request.bodyLimit = signatureReadLimit;
    const HttpSession::Result result = runRequest(session, std::move(request), *handle);
    if (task) task->setDownload(nullptr);
    if (const auto* failure = std::get_if<HttpSession::Failure>(&result)) {
        if (failure->kind == HttpSession::Failure::Kind::cancelled) return UpdateFailure::cancellation(failure->description);
        if (failure->kind == HttpSession::Failure::Kind::bodyTooLarge) return UpdateError::signature();
        return transferFailure(*failure);
    }
    const auto& response = std::get<HttpSession::Response>(result);
    if (!isSuccessStatus(response.status) || response.body.size() != UpdateSigning::signatureSize)
        return UpdateError::signature();
    const int fd = createPrivateFile(file);
    if (fd < 0) return UpdateFailure::systemCall(errno);
    const bool written = Descriptor::writeAll(fd, response.body);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        QFile::remove(file);
        return UpdateFailure::systemCall(errno);
    }
    return std::monostate{};
}

Updater::Outcome Updater::verifyDigest(const QString& file, const std::optional<QString>& expected,
                                       std::optional<std::int64_t> expectedSize)
{
    if (expectedSize) {
        struct stat info { };
        if (::stat(QFile::encodeName(file).constData(), &info) != 0) return UpdateFailure::systemCall(errno);
        if (S_ISREG(info.st_mode) && std::int64_t(info.st_size) > *expectedSize) return UpdateError::oversized();
        if (!S_ISREG(info.st_mode) || std::int64_t(info.st_size) != *expectedSize) return UpdateError::corrupted();
    }
    if (!expected) return std::monostate{};
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return UpdateFailure::systemCall(errno);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        return UpdateError::corrupted();
    }
    std::unique_ptr<char[]> buffer(new char[digestReadSize]);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), digestReadSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return UpdateFailure::systemCall(error);
        }
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), buffer.get(), std::size_t(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return UpdateError::corrupted();
    const QString computed = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    if (computed != expected->toLower()) return UpdateError::digestMismatch();
    return std::monostate{};
}
