#include "Updates/HttpSession.h"

#include "Base/LoadableModule.h"
#include "Base/Locked.h"
#include "Base/Log.h"
#include "Base/WorkerProcesses.h"
#include "Base/WriteAll.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Updates/NetworkHopModule.h"
#include "Updates/TransferFrames.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using NetworkHopModule::NetworkError;

bool isRedirectStatus(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The network module's entry point, loaded at the first hop; none when it cannot be loaded
// (logged once).
NetworkHopModule::ClientMaker networkClientMaker()
{
    static const auto maker = LoadableModule::entry<NetworkHopModule::ClientMaker>(
        NetworkHopModule::moduleFileName, NetworkHopModule::clientSymbol, QStringLiteral("网络模块"));
    return maker;
}

// A request for the transfer process is small (an address, a few headers, a short body): one write
// into an empty pipe, which never blocks.
constexpr qsizetype transferRequestLimit = 60 * 1024;
constexpr qsizetype transferReadPiece = 64 * 1024;
// Pieces read from a transfer process in one turn of the session's thread.
constexpr int transferReadsPerTurn = 16;

struct TransferSeams {
    std::optional<QString> executable;
};

Locked<TransferSeams>& transferSeams()
{
    static auto* seams = new Locked<TransferSeams>();
    return *seams;
}

}  // namespace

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

}  // namespace

std::optional<QByteArray> HttpSession::Response::header(const QByteArray& name) const
{
    for (const Header& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

QString HttpSession::transferErrorText(int networkError, const QString& detail)
{
    namespace E = NetworkHopModule;
    const int error = networkError;
    QString text;
    switch (error) {
    case E::connectionRefused: text = L("服务器拒绝了连接。"); break;
    case E::remoteHostClosed: text = L("服务器中断了连接。"); break;
    case E::hostNotFound: text = L("找不到服务器，请检查网络连接。"); break;
    case E::timedOut: text = L("连接服务器超时。"); break;
    case E::operationCanceled: text = L("连接被中止。"); break;
    case E::sslHandshakeFailed: text = L("无法与服务器建立安全连接。"); break;
    case E::temporaryNetworkFailure:
    case E::networkSessionFailed:
    case E::backgroundRequestNotAllowed: text = L("网络暂时不可用，请检查网络连接。"); break;
    case E::tooManyRedirects:
    case E::insecureRedirect: text = L("服务器的转向无效。"); break;
    default:
        if (error >= E::proxyConnectionRefused && error <= E::unknownProxy)
            text = L("无法通过代理服务器连接。");
        else if (error >= E::protocolUnknown && error <= E::protocolFailure)
            text = L("与服务器通信出错。");
        else if (error >= E::contentAccessDenied && error <= E::unknownServer)
            text = L("服务器返回了错误。");
        else
            text = L("网络出错。");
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
        // The request's own connection pool (no two requests share one) and its current hop.
        std::unique_ptr<NetworkHopModule::Client> client;
        std::unique_ptr<NetworkHopModule::Hop> hop;
        // The hop in a transfer process: the process, the read end of its answer and what it
        // said so far.
        struct Transfer {
            WorkerProcesses::Launched process;
            QSocketNotifier* notifier = nullptr;
            TransferFrames::Reader reader{TransferFrames::answerTypes, TransferFrames::Answer::framePayloadLimit};
            TransferFrames::Answer answer;
        };
        std::unique_ptr<Transfer> transfer;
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

        // Session thread only: takes a chunk of the current hop's body, whose answer has that
        // status and announced length.
        bool take(int status, std::optional<std::int64_t> announced, const QByteArray& chunk)
        {
            hopBytes += chunk.size();
            received += chunk.size();
            if (const auto max = limit(); max && hopBytes > *max) {
                fail(Failure{Failure::Kind::bodyTooLarge, QStringLiteral("response body too large")});
                return false;
            }
            if (status >= 200 && status <= 299 && request.bodySink) {
                if (!chunk.isEmpty() && !request.bodySink(chunk)) {
                    fail(Failure{Failure::Kind::transfer, L("下载的内容无法保存。")});
                    return false;
                }
                if (request.onProgress) request.onProgress(hopBytes, announced);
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

        // Ends the hop made in this process (it may be telling its events right now).
        void dropHop() { hop.reset(); }

        // Ends the hop's transfer process, whether or not it has finished.
        void dropTransfer()
        {
            if (!transfer) return;
            std::unique_ptr<Transfer> t = std::move(transfer);
            if (t->notifier) {
                t->notifier->setEnabled(false);
                QObject::disconnect(t->notifier, nullptr, nullptr, nullptr);
                t->notifier->deleteLater();
            }
            WorkerProcesses::signal(t->process.pidfd, SIGKILL);
            for (const int fd : {t->process.pidfd, t->process.stdinFd, t->process.stdoutFd})
                if (fd >= 0) ::close(fd);
        }

        void complete(Result result)
        {
            if (done) return;
            done = true;
            stopTimers();
            dropHop();
            dropTransfer();
            client.reset();
            auto self = shared_from_this();
            if (auto impl = session.lock()) impl->active.erase(self);
            Completion call = std::move(completion);
            completion = nullptr;
            if (call) call(std::move(result));
        }

        void fail(Failure failure) { complete(std::move(failure)); }
    };

    // Ends every open request as cancelled, then takes the context down on its own thread and
    // stops it. Once; later calls do nothing.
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
        state->currentUrl = state->request.url;
        state->resourceTimer = state->scheduleTimeout(
            std::min(state->request.deadline.value_or(configuration.resourceTimeout), configuration.resourceTimeout),
            L("请求超时。"));
        issue(state);
    }

    void issue(const std::shared_ptr<RequestState>& state)
    {
        state->body.clear();
        state->hopBytes = 0;
        // The time-out runs from before the request leaves, so a test clock that moves on as soon as
        // the server has seen the request also moves it.
        state->noteActivity();
        state->armRequestTimer(state->requestTimeout());
        if (configuration.transferProcess) {
            issueInTransferProcess(state, *configuration.transferProcess);
            return;
        }
        const NetworkHopModule::ClientMaker maker = networkClientMaker();
        if (!maker) {
            state->fail(transferProcessFailure());
            return;
        }
        if (!state->client) state->client.reset(maker());
        NetworkHopModule::HopRequest hop{state->currentUrl, state->request.method, state->request.headers, state->request.body,
                                         configuration.additionalCaCertificates};
        std::weak_ptr<RequestState> weak = state;
        NetworkHopModule::HopEvents events;
        events.metaData = [weak](const NetworkHopModule::Answer& answer) {
            auto s = weak.lock();
            if (!s || s->done) return false;
            s->noteActivity();
            const std::optional<std::int64_t> length = answer.announcedLength();
            if (const auto limit = s->limit(); limit && length && *length > *limit) {
                s->fail(Failure{Failure::Kind::bodyTooLarge, QStringLiteral("response body too large")});
                return false;
            }
            return true;
        };
        events.data = [weak](const NetworkHopModule::Answer& answer, const QByteArray& chunk) {
            auto s = weak.lock();
            if (!s || s->done) return false;
            s->noteActivity();
            return s->take(answer.status(), answer.announcedLength(), chunk);
        };
        events.finished = [this, weak](const NetworkHopModule::Answer& answer, int networkError, const QString& text) {
            auto s = weak.lock();
            if (!s || s->done) return;
            hopEnded(s, answer.status(), networkError, text, answer.headers());
        };
        state->hop = state->client->start(hop, std::move(events));
    }

    QObject* sessionContext()
    {
        std::lock_guard lock(contextLock);
        return context;
    }

    // The end of a hop, made here or in a transfer process: a failure, the next hop of a
    // redirect, or the response.
    void hopEnded(const std::shared_ptr<RequestState>& state, int status, int networkError, const QString& errorText,
                  QList<Header> headers)
    {
        if (status == 0 && networkError != NetworkError::noError) {
            state->fail(Failure{Failure::Kind::transfer, transferErrorText(networkError, errorText)});
            return;
        }
        QByteArray location;
        for (const Header& h : headers)
            if (h.first.compare("Location", Qt::CaseInsensitive) == 0) {
                location = h.second;
                break;
            }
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
                state->dropHop();
                state->dropTransfer();
                issue(state);
                return;
            }
        }
        Response response;
        response.status = status;
        response.headers = std::move(headers);
        response.body = std::move(state->body);
        response.url = state->currentUrl;
        state->complete(std::move(response));
    }

    // A transfer that could not be made, or a process that ended, hung up or wrote what is not an
    // answer: the failure of a transfer that went wrong for no reason Qt names.
    static Failure transferProcessFailure()
    {
        return Failure{Failure::Kind::transfer, transferErrorText(NetworkError::unknownNetwork, QString())};
    }

    void issueInTransferProcess(const std::shared_ptr<RequestState>& state, const QString& executable)
    {
        using namespace TransferFrames;
        QByteArray out = encode(TransferFrames::url, state->currentUrl.toEncoded());
        out += encode(method, state->request.method);
        for (const Header& h : state->request.headers) out += encodeHeader(h.first, h.second);
        if (!state->request.body.isEmpty()) out += encode(body, state->request.body);
        if (state->currentUrl.scheme() == QLatin1String("https"))
            for (const QByteArray& ca : configuration.additionalCaCertificates) out += encode(caCertificate, ca);
        out += encode(go, {});
        if (out.size() > transferRequestLimit) {
            state->fail(transferProcessFailure());
            return;
        }
        const std::optional<WorkerProcesses::Launched> launched = WorkerProcesses::launch(executable, {transferSwitch}, false);
        if (!launched) {
            state->fail(transferProcessFailure());
            return;
        }
        state->transfer = std::make_unique<RequestState::Transfer>();
        RequestState::Transfer& t = *state->transfer;
        t.process = *launched;
        // Into an empty pipe, and never waiting on a process that does not read.
        ::fcntl(t.process.stdinFd, F_SETFL, ::fcntl(t.process.stdinFd, F_GETFL) | O_NONBLOCK);
        const bool sent = WorkerProcesses::writeAll(t.process.stdinFd, out);
        ::close(t.process.stdinFd);
        t.process.stdinFd = -1;
        if (!sent) {
            state->fail(transferProcessFailure());
            return;
        }
        ::fcntl(t.process.stdoutFd, F_SETFL, ::fcntl(t.process.stdoutFd, F_GETFL) | O_NONBLOCK);
        t.notifier = new QSocketNotifier(t.process.stdoutFd, QSocketNotifier::Read, sessionContext());
        std::weak_ptr<RequestState> weak = state;
        RequestState::Transfer* current = &t;
        QObject::connect(t.notifier, &QSocketNotifier::activated, t.notifier, [this, weak, current] {
            auto s = weak.lock();
            if (!s || s->done || s->transfer.get() != current) return;
            readTransfer(s);
        });
    }

    // Session thread: takes what the transfer process wrote since the last turn.
    void readTransfer(const std::shared_ptr<RequestState>& state)
    {
        char buffer[transferReadPiece];
        for (int turn = 0; turn < transferReadsPerTurn; ++turn) {
            RequestState::Transfer* t = state->transfer.get();
            if (!t || state->done) return;
            const ssize_t got = ::read(t->process.stdoutFd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) {
                // Ended, or hung up, before its answer's end.
                state->fail(transferProcessFailure());
                return;
            }
            t->reader.append(buffer, qsizetype(got));
            if (!takeFrames(state)) return;
        }
    }

    // Session thread: acts on every whole frame received; false once the request has ended or
    // moved on to its next hop.
    bool takeFrames(const std::shared_ptr<RequestState>& state)
    {
        using Step = TransferFrames::Answer::Step;
        RequestState::Transfer* t = state->transfer.get();
        while (auto frame = t->reader.next()) {
            const Step step = t->answer.take(*frame);
            switch (step) {
            case Step::more: break;
            case Step::head: state->noteActivity(); break;
            case Step::header: {
                state->noteActivity();
                const auto announced = t->answer.announcedLength();
                if (const auto max = state->limit(); max && announced && *announced > *max) {
                    state->fail(Failure{Failure::Kind::bodyTooLarge, QStringLiteral("response body too large")});
                    return false;
                }
                break;
            }
            case Step::data:
                state->noteActivity();
                if (!state->take(t->answer.status(), t->answer.announcedLength(), t->answer.lastData())) return false;
                break;
            case Step::end: {
                QList<Header> headers = t->answer.headers();
                hopEnded(state, t->answer.status(), t->answer.networkError(), t->answer.errorText(), std::move(headers));
                return false;
            }
            case Step::malformed: state->fail(transferProcessFailure()); return false;
            }
        }
        if (t->reader.malformed()) {
            state->fail(transferProcessFailure());
            return false;
        }
        return true;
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

}  // namespace

HttpSession::HttpSession(Configuration configuration) : d(std::make_shared<Impl>())
{
    d->configuration = std::move(configuration);
    d->scheduler = d->configuration.scheduler ? d->configuration.scheduler : &currentScheduler();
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

std::optional<QString> HttpSession::transferExecutable()
{
    if (const auto forced = transferSeams().read().executable) {
        if (forced->isEmpty()) return std::nullopt;
        return forced;
    }
    return AppBundle::ownExecutable();
}

void HttpSession::setTransferExecutableForTesting(std::optional<QString> executable)
{
    transferSeams().withLock([&](TransferSeams& s) { s.executable = std::move(executable); });
}

namespace {

[[noreturn]] void endTransferProcess(int status)
{
    ::close(1);
    ::_exit(status);
}

void writeOrEnd(const QByteArray& bytes)
{
    if (!Descriptor::writeAll(1, bytes)) ::_exit(3);
}

// The request the session wrote, read to its 'G' frame; none when it is not a whole, well-formed
// request for a web address.
struct TransferRequest {
    QUrl url;
    QByteArray method;
    QList<HttpSession::Header> headers;
    QByteArray body;
    QList<QByteArray> cas;
};

std::optional<TransferRequest> readTransferRequest()
{
    using namespace TransferFrames;
    Reader reader(requestTypes, transferRequestLimit);
    TransferRequest request;
    bool haveUrl = false;
    qsizetype total = 0;
    char buffer[4096];
    for (;;) {
        while (auto frame = reader.next()) {
            switch (frame->type) {
            case TransferFrames::url:
                request.url = QUrl::fromEncoded(frame->payload, QUrl::StrictMode);
                haveUrl = true;
                break;
            case method: request.method = frame->payload; break;
            case header: {
                auto pair = decodeHeader(frame->payload);
                if (!pair) return std::nullopt;
                request.headers.append(std::move(*pair));
                break;
            }
            case body: request.body = frame->payload; break;
            case caCertificate: request.cas += frame->payload; break;
            case go: {
                const QString scheme = request.url.scheme();
                if (!haveUrl || !request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                    || request.method.isEmpty())
                    return std::nullopt;
                return request;
            }
            default: return std::nullopt;
            }
        }
        if (reader.malformed()) return std::nullopt;
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        total += got;
        if (total > transferRequestLimit) return std::nullopt;
        reader.append(buffer, qsizetype(got));
    }
}

}  // namespace

void HttpSession::runTransferProcess(int argc, char** argv)
{
    // The process never outlives the program: the kernel kills it when the program ends, and one
    // whose program ended before this line ends at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QByteArray parent = qgetenv(WorkerProcesses::parentVariable);
    if (!parent.isEmpty() && parent.toLongLong() != qint64(::getppid())) ::_exit(0);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);

    const std::optional<TransferRequest> request = readTransferRequest();
    if (!request) endTransferProcess(2);

    QCoreApplication app(argc, argv);
    const NetworkHopModule::ClientMaker maker = networkClientMaker();
    if (!maker) {
        writeOrEnd(TransferFrames::encode(TransferFrames::end, TransferFrames::encodeNumber(NetworkError::unknownNetwork)));
        endTransferProcess(0);
    }
    const std::unique_ptr<NetworkHopModule::Client> client(maker());

    bool headSent = false;
    const auto sendHead = [&headSent](const NetworkHopModule::Answer& answer) {
        if (headSent) return;
        const int status = answer.status();
        if (status < 100 || status > 999) return;
        headSent = true;
        QByteArray out = TransferFrames::encode(TransferFrames::status, TransferFrames::encodeNumber(status));
        for (const auto& pair : answer.headers()) out += TransferFrames::encodeHeader(pair.first, pair.second);
        writeOrEnd(out);
    };
    NetworkHopModule::HopEvents events;
    events.metaData = [&sendHead](const NetworkHopModule::Answer& answer) {
        sendHead(answer);
        return true;
    };
    events.data = [&sendHead](const NetworkHopModule::Answer& answer, const QByteArray& chunk) {
        sendHead(answer);
        writeOrEnd(TransferFrames::encode(TransferFrames::data, chunk));
        return true;
    };
    events.finished = [&sendHead](const NetworkHopModule::Answer& answer, int networkError, const QString& errorText) {
        sendHead(answer);
        const QByteArray text = errorText.toUtf8().left(TransferFrames::Answer::errorTextLimit);
        writeOrEnd(TransferFrames::encode(TransferFrames::end, TransferFrames::encodeNumber(networkError) + text));
        endTransferProcess(0);
    };
    const std::unique_ptr<NetworkHopModule::Hop> hop = client->start(
        NetworkHopModule::HopRequest{request->url, request->method, request->headers, request->body, request->cas},
        std::move(events));
    QCoreApplication::exec();
    endTransferProcess(4);
}
