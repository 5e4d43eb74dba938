#include "Updates/HttpSession.h"

#include "Platform/Host.h"
#include "Shared/Localization.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>

#include <mutex>
#include <set>

namespace {

// A cookie jar that keeps nothing: no cookie a server sets is ever sent back.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

constexpr qint64 readPiece = 1 << 20;
constexpr qint64 readBufferLimit = 8 << 20;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

namespace {

// Sessions still open when the application object goes away are shut down while Qt still runs
// (a session that a process-wide service keeps would otherwise stop its thread only during the
// process's static destruction).
// Never destroyed: a session kept by a process-wide service is destroyed during static
// destruction, after objects made later than the service.
std::mutex& sessionRegistryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::set<HttpSession::Impl*>& sessionRegistry()
{
    static auto* sessions = new std::set<HttpSession::Impl*>;
    return *sessions;
}

void shutdownOpenSessions();

void registerSession(HttpSession::Impl* impl)
{
    static bool routineAdded = false;
    std::lock_guard lock(sessionRegistryLock());
    sessionRegistry().insert(impl);
    if (!routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(shutdownOpenSessions);
        routineAdded = true;
    }
}

void unregisterSession(HttpSession::Impl* impl)
{
    std::lock_guard lock(sessionRegistryLock());
    sessionRegistry().erase(impl);
}

} // namespace

std::optional<QByteArray> HttpSession::Response::header(const QByteArray& name) const
{
    for (const Header& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

QString HttpSession::transferErrorText(int networkError, const QString& detail)
{
    using E = QNetworkReply::NetworkError;
    const int error = networkError;
    QString text;
    switch (E(error)) {
    case E::ConnectionRefusedError: text = L("服务器拒绝了连接。"); break;
    case E::RemoteHostClosedError: text = L("服务器中断了连接。"); break;
    case E::HostNotFoundError: text = L("找不到服务器，请检查网络连接。"); break;
    case E::TimeoutError: text = L("连接服务器超时。"); break;
    case E::OperationCanceledError: text = L("连接被中止。"); break;
    case E::SslHandshakeFailedError: text = L("无法与服务器建立安全连接。"); break;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError: text = L("网络暂时不可用，请检查网络连接。"); break;
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError: text = L("服务器的转向无效。"); break;
    default:
        if (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError) text = L("无法通过代理服务器连接。");
        else if (error >= E::ProtocolUnknownError && error <= E::ProtocolFailure) text = L("与服务器通信出错。");
        else if (error >= E::ContentAccessDenied && error <= E::UnknownServerError) text = L("服务器返回了错误。");
        else text = L("网络出错。");
        break;
    }
    if (detail.isEmpty()) return text;
    return L("%@（%@）", text, detail);
}

struct HttpSession::Impl : std::enable_shared_from_this<HttpSession::Impl> {
    struct RequestState;

    Configuration configuration;
    Scheduler* scheduler = nullptr;
    QThread thread;
    // Lives on the session's thread; cleared (under the lock) before it goes away, so that timers
    // and cancellations arriving late post nothing.
    std::mutex contextLock;
    QObject* context = nullptr;
    // Session thread only.
    std::set<std::shared_ptr<RequestState>> active;

    // Runs `work` on the session's thread; dropped once the session is going away.
    void post(std::function<void()> work)
    {
        std::lock_guard lock(contextLock);
        if (context) QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }

    struct RequestState : HttpSession::Task, std::enable_shared_from_this<RequestState> {
        std::weak_ptr<Impl> session;
        Request request;
        Completion completion;
        std::atomic<bool> cancelled{false};
        std::atomic<std::int64_t> received{0};
        // Session thread only.
        bool done = false;
        // Each request has an access manager of its own, so that no two requests share one of Qt's
        // pooled connections: a transfer ended early (too large, timed out, cancelled) leaves its
        // connection to Qt's own handling of the server's close, which may resend the request on
        // that connection, and a later request queued on the same pool then failed with "Connection
        // closed".
        QPointer<QNetworkAccessManager> manager;
        QPointer<QNetworkReply> reply;
        QUrl currentUrl;
        int hops = 0;
        QByteArray body;
        std::int64_t hopBytes = 0;
        Scheduler::TimerId requestTimer = 0;
        // When bytes last moved; the request timer checks it when it fires instead of being
        // restarted for every chunk.
        Duration lastActivity{};
        Scheduler::TimerId resourceTimer = 0;

        void cancel() override
        {
            cancelled = true;
            if (auto impl = session.lock()) {
                impl->post([weak = std::weak_ptr<RequestState>(shared_from_this())] {
                    if (auto self = weak.lock()) self->fail(Failure{Failure::Kind::cancelled, QStringLiteral("cancelled")});
                });
            }
        }
        std::int64_t bytesReceived() const override { return received; }
        void resume() override
        {
            if (auto impl = session.lock()) {
                impl->post([impl = std::weak_ptr<Impl>(impl), self = shared_from_this()] {
                    if (auto i = impl.lock()) i->begin(self);
                });
            }
        }

        // Session thread only: takes what the reply holds, in pieces of at most a read's size, so
        // that a large body is never gathered into one array.
        bool drain(QNetworkReply* r)
        {
            while (r->bytesAvailable() > 0) {
                const QByteArray chunk = r->read(readPiece);
                if (chunk.isEmpty()) break;
                if (!take(r, chunk)) return false;
            }
            return true;
        }

        // Session thread only: takes a chunk of the current hop's body.
        bool take(QNetworkReply* r, const QByteArray& chunk)
        {
            hopBytes += chunk.size();
            received += chunk.size();
            if (const auto max = limit(); max && hopBytes > *max) {
                fail(Failure{Failure::Kind::bodyTooLarge, QStringLiteral("response body too large")});
                return false;
            }
            const QVariant statusAttribute = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
            if (status >= 200 && status <= 299 && request.bodySink) {
                if (!chunk.isEmpty() && !request.bodySink(chunk)) {
                    fail(Failure{Failure::Kind::transfer, L("下载的内容无法保存。")});
                    return false;
                }
                if (request.onProgress) {
                    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
                    request.onProgress(hopBytes, length.isValid() ? std::optional<std::int64_t>(length.toLongLong()) : std::nullopt);
                }
            } else {
                body += chunk;
            }
            return true;
        }

        std::optional<std::int64_t> limit() const
        {
            if (request.bodyLimit) return request.bodyLimit;
            auto impl = session.lock();
            return impl ? impl->configuration.bodyLimit : std::nullopt;
        }

        Scheduler* clock() const
        {
            auto impl = session.lock();
            return impl ? impl->scheduler : nullptr;
        }

        void stopTimers()
        {
            if (Scheduler* s = clock()) {
                if (requestTimer) s->cancel(requestTimer);
                if (resourceTimer) s->cancel(resourceTimer);
            }
            requestTimer = resourceTimer = 0;
        }

        Scheduler::TimerId scheduleTimeout(Duration delay, QString description)
        {
            auto impl = session.lock();
            if (!impl) return 0;
            std::weak_ptr<Impl> weakImpl = impl;
            std::weak_ptr<RequestState> weak = shared_from_this();
            return impl->scheduler->schedule(delay, [weakImpl, weak, description] {
                if (auto i = weakImpl.lock())
                    i->post([weak, description] {
                        if (auto self = weak.lock()) self->fail(Failure{Failure::Kind::timedOut, description});
                    });
            });
        }

        Duration requestTimeout() const
        {
            auto impl = session.lock();
            return request.timeout.value_or(impl ? impl->configuration.requestTimeout : Duration::zero());
        }

        void noteActivity()
        {
            if (Scheduler* s = clock()) lastActivity = s->uptime();
        }

        // Arms the request timer for `delay` when it is not armed.
        void armRequestTimer(Duration delay)
        {
            auto impl = session.lock();
            if (!impl || done || requestTimer) return;
            std::weak_ptr<Impl> weakImpl = impl;
            std::weak_ptr<RequestState> weak = shared_from_this();
            requestTimer = impl->scheduler->schedule(delay, [weakImpl, weak] {
                if (auto i = weakImpl.lock())
                    i->post([weak] {
                        if (auto self = weak.lock()) self->requestTimerFired();
                    });
            });
        }

        // Session thread: fails the request when nothing moved for the whole time-out, else waits
        // for the rest of it.
        void requestTimerFired()
        {
            Scheduler* s = clock();
            if (!s || done) return;
            requestTimer = 0;
            const Duration timeout = requestTimeout();
            const Duration quiet = s->uptime() - lastActivity;
            if (quiet >= timeout) {
                fail(Failure{Failure::Kind::timedOut, L("请求超时。")});
                return;
            }
            armRequestTimer(timeout - quiet);
        }

        void dropReply()
        {
            if (!reply) return;
            QNetworkReply* r = reply;
            reply = nullptr;
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            if (!r->isFinished()) r->abort();
            r->deleteLater();
        }

        void complete(Result result)
        {
            if (done) return;
            done = true;
            stopTimers();
            dropReply();
            if (manager) manager->deleteLater();
            manager = nullptr;
            auto self = shared_from_this();
            if (auto impl = session.lock()) impl->active.erase(self);
            Completion call = std::move(completion);
            completion = nullptr;
            if (call) call(std::move(result));
        }

        void fail(Failure failure) { complete(std::move(failure)); }
    };

    // Ends every open request as cancelled, then takes the manager and the context down on their
    // own thread and stops it. Once; later calls do nothing.
    void shutdown()
    {
        QObject* ownContext = nullptr;
        {
            std::lock_guard lock(contextLock);
            ownContext = context;
        }
        if (!ownContext || !thread.isRunning()) return;
        QMetaObject::invokeMethod(
            ownContext,
            [this, ownContext] {
                {
                    std::lock_guard lock(contextLock);
                    context = nullptr;
                }
                const auto open = active;
                for (const auto& state : open) state->fail(Failure{Failure::Kind::cancelled, QStringLiteral("cancelled")});
                delete ownContext;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        thread.wait(30000);
    }

    void begin(const std::shared_ptr<RequestState>& state)
    {
        if (state->cancelled) {
            state->complete(Failure{Failure::Kind::cancelled, QStringLiteral("cancelled")});
            return;
        }
        active.insert(state);
        QObject* ownContext = nullptr;
        {
            std::lock_guard lock(contextLock);
            ownContext = context;
        }
        state->manager = new QNetworkAccessManager(ownContext);
        state->manager->setCookieJar(new NoCookieJar(state->manager));
        state->manager->setAutoDeleteReplies(false);
        state->currentUrl = state->request.url;
        state->resourceTimer = state->scheduleTimeout(configuration.resourceTimeout, L("请求超时。"));
        issue(state);
    }

    void issue(const std::shared_ptr<RequestState>& state)
    {
        QNetworkRequest request(state->currentUrl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const Header& h : state->request.headers) request.setRawHeader(h.first, h.second);
        if (state->currentUrl.scheme() == QLatin1String("https")) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            if (!configuration.additionalCaCertificates.isEmpty()) ssl.addCaCertificates(configuration.additionalCaCertificates);
            ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
            request.setSslConfiguration(ssl);
        }
        state->body.clear();
        state->hopBytes = 0;
        // The time-out runs from before the request leaves, so a test clock that moves on as soon as
        // the server has seen the request also moves it.
        state->noteActivity();
        state->armRequestTimer(state->requestTimeout());
        QNetworkReply* reply = state->request.body.isEmpty() && state->request.method == "GET"
                                   ? state->manager->get(request)
                                   : state->manager->sendCustomRequest(request, state->request.method, state->request.body);
        // Qt stops reading from the server while this much waits unread, so a large body never
        // piles up in memory.
        reply->setReadBufferSize(readBufferLimit);
        state->reply = reply;
        std::weak_ptr<RequestState> weak = state;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reply] {
            auto s = weak.lock();
            if (!s || s->done || s->reply != reply) return;
            s->noteActivity();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (const auto limit = s->limit(); limit && length.isValid() && length.toLongLong() > *limit)
                s->fail(Failure{Failure::Kind::bodyTooLarge, QStringLiteral("response body too large")});
        });
        QObject::connect(reply, &QIODevice::readyRead, reply, [weak, reply] {
            auto s = weak.lock();
            if (!s || s->done || s->reply != reply) return;
            s->noteActivity();
            s->drain(reply);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, weak, reply] {
            auto s = weak.lock();
            if (!s || s->done || s->reply != reply) return;
            finished(s, reply);
        });
    }

    void finished(const std::shared_ptr<RequestState>& state, QNetworkReply* reply)
    {
        if (!state->drain(reply)) return;
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        if (status == 0 && reply->error() != QNetworkReply::NoError) {
            state->fail(Failure{Failure::Kind::transfer, transferErrorText(reply->error(), reply->errorString())});
            return;
        }
        const QByteArray location = reply->rawHeader("Location");
        if (isRedirectStatus(status) && !location.isEmpty() && state->hops < configuration.maxRedirects) {
            const QUrl target = state->currentUrl.resolved(QUrl::fromEncoded(location));
            if (configuration.redirectDecision && target.isValid() && configuration.redirectDecision(state->currentUrl, target)) {
                ++state->hops;
                state->currentUrl = target;
                if ((status == 301 || status == 302 || status == 303) && state->request.method != "GET"
                    && state->request.method != "HEAD") {
                    state->request.method = "GET";
                    state->request.body.clear();
                }
                state->reply = nullptr;
                QObject::disconnect(reply, nullptr, nullptr, nullptr);
                reply->deleteLater();
                issue(state);
                return;
            }
        }
        Response response;
        response.status = status;
        for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});
        response.body = std::move(state->body);
        response.url = state->currentUrl;
        state->complete(std::move(response));
    }
};

namespace {

void shutdownOpenSessions()
{
    std::set<HttpSession::Impl*> open;
    {
        std::lock_guard lock(sessionRegistryLock());
        open = sessionRegistry();
    }
    for (HttpSession::Impl* impl : open) impl->shutdown();
}

} // namespace

HttpSession::HttpSession(Configuration configuration) : d(std::make_shared<Impl>())
{
    d->configuration = std::move(configuration);
    d->scheduler = d->configuration.scheduler ? d->configuration.scheduler : &Host::current().scheduler();
    d->thread.setObjectName(QString::fromLatin1(threadName));
    auto* context = new QObject;
    context->moveToThread(&d->thread);
    d->context = context;
    d->thread.start();
    registerSession(d.get());
}

HttpSession::~HttpSession()
{
    unregisterSession(d.get());
    d->shutdown();
}

std::shared_ptr<HttpSession::Task> HttpSession::create(Request request, Completion completion)
{
    auto state = std::make_shared<Impl::RequestState>();
    state->session = d;
    state->request = std::move(request);
    state->completion = std::move(completion);
    return state;
}

std::shared_ptr<HttpSession::Task> HttpSession::start(Request request, Completion completion)
{
    auto task = create(std::move(request), std::move(completion));
    task->resume();
    return task;
}
