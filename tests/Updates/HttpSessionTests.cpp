#include "Updates/HttpSession.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using Route = LoopbackHttpServer::Route;
using Kind = HttpSession::Failure::Kind;

namespace {

// Runs one request and waits (bounded by real time) for its completion.
class PendingRequest {
public:
    PendingRequest(HttpSession& session, HttpSession::Request request)
    {
        auto promise = std::make_shared<std::promise<HttpSession::Result>>();
        m_future = promise->get_future();
        task = session.start(std::move(request),
                             [promise](HttpSession::Result result) { promise->set_value(std::move(result)); });
    }
    bool finished() { return m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    HttpSession::Result result()
    {
        if (m_future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return HttpSession::Failure{Kind::transfer, QStringLiteral("no completion within 20 s")};
        return m_future.get();
    }
    std::shared_ptr<HttpSession::Task> task;

private:
    std::future<HttpSession::Result> m_future;
};

HttpSession::Request get(const QUrl& url)
{
    HttpSession::Request request;
    request.url = url;
    return request;
}

const HttpSession::Response* response(const HttpSession::Result& result)
{
    if (const auto* failure = std::get_if<HttpSession::Failure>(&result)) ADD_FAILURE() << failure->description.toStdString();
    return std::get_if<HttpSession::Response>(&result);
}

std::optional<Kind> failureKind(const HttpSession::Result& result)
{
    if (const auto* failure = std::get_if<HttpSession::Failure>(&result)) return failure->kind;
    return std::nullopt;
}

template <typename Predicate>
bool eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Where a session makes its hops: in this process, or in the program's transfer process.
enum class Transport { here, transferProcess };

HttpSession::Configuration configuration(FakeScheduler& clock, Transport transport = Transport::here)
{
    HttpSession::Configuration c;
    c.requestTimeout = std::chrono::seconds(30);
    c.resourceTimeout = std::chrono::seconds(300);
    c.redirectDecision = [](const QUrl&, const QUrl& to) { return to.scheme() == QLatin1String("http"); };
    c.scheduler = &clock;
    if (transport == Transport::transferProcess)
        c.transferProcess = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
    return c;
}

}  // namespace

// Each behaviour of a session, with its hops made here and in the transfer process.
class HttpSessionTransport : public ::testing::TestWithParam<Transport> {
protected:
    HttpSession::Configuration configuration(FakeScheduler& clock) const { return ::configuration(clock, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(HttpSession, HttpSessionTransport, ::testing::Values(Transport::here, Transport::transferProcess),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::here ? "InThisProcess" : "InATransferProcess";
                         });

TEST_P(HttpSessionTransport, AnswersOverHttpAndHttps)
{
    SimHost::Scope sim;
    const auto tls = LoopbackHttpServer::makeTls();
    ASSERT_TRUE(tls) << "the openssl tool could not make a test certificate";
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        LoopbackHttpServer server(secure ? tls : std::nullopt);
        ASSERT_TRUE(server.isListening());
        server.setRoute(QStringLiteral("/feed.json"),
                        Route::make(200, {{"X-Feed", "yes"}, {"Set-Cookie", "session=1"}}, "{\"a\":1}"));
        auto c = configuration(sim->clock());
        if (secure) c.additionalCaCertificates = {tls->ca.toPem()};
        HttpSession session(c);

        for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("[::1]"), QStringLiteral("localhost")}) {
            HttpSession::Request request = get(server.url(QStringLiteral("/feed.json?b=2&a=1"), host));
            request.headers = {{"Accept", "application/json"}};
            PendingRequest pending(session, request);
            const auto result = pending.result();
            const auto* answer = response(result);
            ASSERT_NE(answer, nullptr) << host.toStdString();
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, QByteArray("{\"a\":1}"));
            EXPECT_EQ(answer->header("x-feed"), QByteArray("yes"));
        }
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].query, (QList<std::pair<QString, QString>>{{QStringLiteral("b"), QStringLiteral("2")},
                                                                     {QStringLiteral("a"), QStringLiteral("1")}}));
        EXPECT_EQ(seen[0].header("Accept"), QByteArray("application/json"));
        // The cookie the server set is never sent back.
        for (const auto& request : seen) EXPECT_EQ(request.header("Cookie"), std::nullopt);
    }

    // A certificate from a CA the session was not given fails.
    LoopbackHttpServer stranger(tls);
    stranger.setRoute(QStringLiteral("/x"), Route::make(200, {}, "secret"));
    HttpSession session(configuration(sim->clock()));
    PendingRequest pending(session, get(stranger.url(QStringLiteral("/x"))));
    EXPECT_EQ(failureKind(pending.result()), Kind::transfer);
}

// Qt Network and what it links (Kerberos among them) are mapped only by a process that makes a
// request: the program does not link them, the bundle's network module does.
TEST(HttpSession, TheProgramLinksNoNetworkLibraryItsNetworkModuleDoes)
{
    const auto linked = [](const QString& file) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {file});
        EXPECT_TRUE(ldd.waitForFinished(30000)) << file.toStdString();
        EXPECT_EQ(ldd.exitCode(), 0) << file.toStdString();
        return QString::fromLocal8Bit(ldd.readAllStandardOutput());
    };
    const QString program = linked(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(program.contains(QLatin1String("libQt6Core"))) << program.toStdString();
    EXPECT_FALSE(program.contains(QLatin1String("libQt6Network"))) << program.toStdString();
    EXPECT_FALSE(program.contains(QLatin1String("libgssapi"))) << program.toStdString();
    const QString module = linked(TestPaths::bundle() + QStringLiteral("/Contents/PlugIns/libtovrane_network.so"));
    EXPECT_TRUE(module.contains(QLatin1String("libQt6Network"))) << module.toStdString();
}

TEST(HttpSession, ATransferFailureSaysWhatWentWrongInTheInterfaceLanguageWithQtsTextAfterIt)
{
    SimHost::Scope sim;
    using E = QNetworkReply::NetworkError;
    const struct {
        E error;
        const char* detail;
        const char* text;
    } cases[] = {
        {E::HostNotFoundError, "Host updates.example not found",
         "找不到服务器，请检查网络连接。（Host updates.example not found）"},
        {E::ConnectionRefusedError, "Connection refused", "服务器拒绝了连接。（Connection refused）"},
        {E::SslHandshakeFailedError, "The issuer certificate could not be found",
         "无法与服务器建立安全连接。（The issuer certificate could not be found）"},
        {E::TemporaryNetworkFailureError, "Network unreachable", "网络暂时不可用，请检查网络连接。（Network unreachable）"},
        {E::ProxyAuthenticationRequiredError, "Proxy requires authentication",
         "无法通过代理服务器连接。（Proxy requires authentication）"},
        {E::ProtocolUnknownError, "Protocol \"ftp\" is unknown", "与服务器通信出错。（Protocol \"ftp\" is unknown）"},
        {E::UnknownServerError, "Internal error", "服务器返回了错误。（Internal error）"},
        {E::UnknownNetworkError, "Something odd", "网络出错。（Something odd）"},
        {E::HostNotFoundError, "", "找不到服务器，请检查网络连接。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpSession::transferErrorText(c.error, QString::fromUtf8(c.detail)), QString::fromUtf8(c.text)) << c.text;

    Localization::settle({QStringLiteral("en")}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    const QString english = HttpSession::transferErrorText(E::HostNotFoundError,
                                                           QStringLiteral("Host updates.example not found"));
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    EXPECT_EQ(english,
              QStringLiteral("The server was not found. Please check the network connection. (Host updates.example not found)"));
}

TEST_P(HttpSessionTransport, ATransferThatFailsSaysWhatWentWrongWithQtsTextAfterIt)
{
    SimHost::Scope sim;
    // A port nobody listens on, and a certificate nobody vouches for.
    HttpSession session(configuration(sim->clock()));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    PendingRequest refused(session, get(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port))));
    const auto refusal = refused.result();
    ASSERT_EQ(failureKind(refusal), Kind::transfer);
    const QString said = std::get<HttpSession::Failure>(refusal).description;
    EXPECT_TRUE(said.startsWith(QStringLiteral("服务器拒绝了连接。（")) && said.endsWith(QStringLiteral("）"))
                && said.size() > 12)
        << said.toStdString();

    const auto tls = LoopbackHttpServer::makeTls();
    ASSERT_TRUE(tls) << "the openssl tool could not make a test certificate";
    LoopbackHttpServer stranger(tls);
    stranger.setRoute(QStringLiteral("/x"), Route::make(200, {}, "secret"));
    PendingRequest untrusted(session, get(stranger.url(QStringLiteral("/x"))));
    const auto distrust = untrusted.result();
    ASSERT_EQ(failureKind(distrust), Kind::transfer);
    EXPECT_TRUE(std::get<HttpSession::Failure>(distrust).description.startsWith(QStringLiteral("无法与服务器建立安全连接。（")))
        << std::get<HttpSession::Failure>(distrust).description.toStdString();
}

TEST_P(HttpSessionTransport, Redirects)
{
    SimHost::Scope sim;
    LoopbackHttpServer server;
    server.setRoute(QStringLiteral("/moved"), Route::make(302, {{"Location", "/target"}}, "moved"));
    server.setRoute(QStringLiteral("/target"), Route::make(200, {}, "here"));
    server.setRoute(QStringLiteral("/away"), Route::make(302, {{"Location", "https://127.0.0.1:1/x"}}, "away"));
    server.setRoute(QStringLiteral("/loop"), Route::make(307, {{"Location", "/loop"}}, {}));
    HttpSession session(configuration(sim->clock()));

    PendingRequest followed(session, get(server.url(QStringLiteral("/moved"))));
    auto result = followed.result();
    ASSERT_NE(response(result), nullptr);
    EXPECT_EQ(response(result)->status, 200);
    EXPECT_EQ(response(result)->body, QByteArray("here"));
    EXPECT_EQ(response(result)->url, server.url(QStringLiteral("/target")));

    // A refused redirect answers with the redirect response itself.
    PendingRequest refused(session, get(server.url(QStringLiteral("/away"))));
    result = refused.result();
    ASSERT_NE(response(result), nullptr);
    EXPECT_EQ(response(result)->status, 302);
    EXPECT_EQ(response(result)->body, QByteArray("away"));

    // A loop stops after ten hops with the last redirect as the answer.
    const size_t before = server.requests().size();
    PendingRequest loop(session, get(server.url(QStringLiteral("/loop"))));
    result = loop.result();
    ASSERT_NE(response(result), nullptr);
    EXPECT_EQ(response(result)->status, 307);
    EXPECT_EQ(server.requests().size() - before, 11u);

    // Without a decision nothing is followed.
    HttpSession::Configuration none = configuration(sim->clock());
    none.redirectDecision = nullptr;
    HttpSession strict(none);
    PendingRequest unfollowed(strict, get(server.url(QStringLiteral("/moved"))));
    result = unfollowed.result();
    ASSERT_NE(response(result), nullptr);
    EXPECT_EQ(response(result)->status, 302);
}

TEST_P(HttpSessionTransport, TimeOutsOnTheSessionClock)
{
    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();
    LoopbackHttpServer server;
    server.setRoute(QStringLiteral("/silent"), Route::make(200, {}, {}, Route::Delivery::silent));
    server.setRoute(QStringLiteral("/trickle"), Route::make(200, {}, QByteArray(100, 'x'), Route::Delivery::onRelease));
    HttpSession session(configuration(clock));

    // Accepted and never answered: fails once the request time-out passes without a byte.
    PendingRequest silent(session, get(server.url(QStringLiteral("/silent"))));
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(29.0);
    EXPECT_FALSE(silent.finished());
    clock.advance(1.0);
    EXPECT_EQ(failureKind(silent.result()), Kind::timedOut);

    // A byte every 20 s keeps the request alive until the whole transfer reaches 300 s.
    PendingRequest trickle(session, get(server.url(QStringLiteral("/trickle"))));
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(eventually([&] { return trickle.task->bytesReceived() == 0; }));
    std::int64_t bytes = 0;
    for (int step = 0; step < 14; ++step) {
        server.release();
        ASSERT_TRUE(eventually([&] { return trickle.task->bytesReceived() > bytes; })) << step;
        bytes = trickle.task->bytesReceived();
        clock.advance(20.0);
        ASSERT_FALSE(trickle.finished()) << "ended after " << (step + 1) * 20 << " s";
    }
    clock.advance(20.0);  // 300 s
    EXPECT_EQ(failureKind(trickle.result()), Kind::timedOut);

    // A request's own deadline ends it sooner, however steadily the bytes come.
    HttpSession::Request bounded = get(server.url(QStringLiteral("/trickle")));
    bounded.deadline = std::chrono::seconds(45);
    PendingRequest short_(session, bounded);
    ASSERT_TRUE(server.waitForRequests(3));
    bytes = short_.task->bytesReceived();
    for (int step = 0; step < 2; ++step) {
        server.release();
        ASSERT_TRUE(eventually([&] { return short_.task->bytesReceived() > bytes; })) << step;
        bytes = short_.task->bytesReceived();
        clock.advance(20.0);
        ASSERT_FALSE(short_.finished()) << "ended after " << (step + 1) * 20 << " s";
    }
    clock.advance(5.0);  // 45 s
    EXPECT_EQ(failureKind(short_.result()), Kind::timedOut);
}

TEST_P(HttpSessionTransport, CancellationAndBodyLimit)
{
    SimHost::Scope sim;
    LoopbackHttpServer server;
    server.setRoute(QStringLiteral("/hold"), Route::make(200, {}, "abc", Route::Delivery::headersOnly));
    server.setRoute(QStringLiteral("/big"), Route::make(200, {}, QByteArray(5000, 'b')));
    server.setRoute(QStringLiteral("/liar"), Route::make(200, {}, QByteArray(100, 'l'), Route::Delivery::whole, 1 << 30));
    server.setRoute(QStringLiteral("/small"), Route::make(200, {}, QByteArray(4096, 's')));
    auto c = configuration(sim->clock());
    c.bodyLimit = 4096;
    HttpSession session(c);

    PendingRequest early(session, get(server.url(QStringLiteral("/hold"))));
    early.task->cancel();
    EXPECT_EQ(failureKind(early.result()), Kind::cancelled);

    const size_t before = server.requests().size();
    PendingRequest middle(session, get(server.url(QStringLiteral("/hold"))));
    ASSERT_TRUE(server.waitForRequests(before + 1));
    middle.task->cancel();
    EXPECT_EQ(failureKind(middle.result()), Kind::cancelled);

    PendingRequest big(session, get(server.url(QStringLiteral("/big"))));
    EXPECT_EQ(failureKind(big.result()), Kind::bodyTooLarge);
    PendingRequest small(session, get(server.url(QStringLiteral("/small"))));
    const auto result = small.result();
    ASSERT_NE(response(result), nullptr);
    EXPECT_EQ(response(result)->body.size(), 4096);
    PendingRequest liar(session, get(server.url(QStringLiteral("/liar"))));
    EXPECT_EQ(failureKind(liar.result()), Kind::bodyTooLarge);

    // A cancel after completion changes nothing.
    small.task->cancel();
}

// A transfer ended for its size (announced or sent) once broke the session's next request with
// "Connection closed" now and then (most often with the process on one core): the race needs
// many rounds to show.
TEST(HttpSession, TheRequestAfterAnOversizedBodyIsAnswered)
{
    SimHost::Scope sim;
    LoopbackHttpServer server;
    server.setRoute(QStringLiteral("/big"), Route::make(200, {}, QByteArray(5000, 'b')));
    server.setRoute(QStringLiteral("/liar"), Route::make(200, {}, QByteArray(100, 'l'), Route::Delivery::whole, 1 << 30));
    server.setRoute(QStringLiteral("/small"), Route::make(200, {}, QByteArray("ok")));
    auto c = configuration(sim->clock());
    c.bodyLimit = 4096;
    HttpSession session(c);
    for (int round = 0; round < 200; ++round) {
        PendingRequest oversized(session, get(server.url(round % 2 ? QStringLiteral("/big") : QStringLiteral("/liar"))));
        ASSERT_EQ(failureKind(oversized.result()), Kind::bodyTooLarge) << round;
        PendingRequest next(session, get(server.url(QStringLiteral("/small"))));
        const auto result = next.result();
        ASSERT_NE(response(result), nullptr) << "round " << round;
        ASSERT_EQ(response(result)->body, QByteArray("ok")) << round;
    }
}

namespace {

// A stand-in for the transfer process: a shell script that writes its process id to pid.txt
// beside it, reads its request to the end as the program's own process does (unless
// `readsRequest` is false), then writes `answer` (printf's escapes) and does `then`. A stub that
// answered without reading could be gone before the session wrote its request, which then fails
// as it must for a process that never took it.
QString stubProcess(const TempFolder& folder, const QString& name, const QString& answer, const QString& then,
                    bool readsRequest = true)
{
    const QString path = folder.path() + u'/' + name;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) return {};
    const QString read = readsRequest ? QStringLiteral("cat > /dev/null\n") : QString();
    script.write(QStringLiteral("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.txt\"\n%3printf '%1'\n%2\n")
                     .arg(answer, then, read)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The stub's process id once pid.txt holds it whole: the file is there from the moment the shell
// opens it, before the id is written, and a stub killed in between leaves it empty.
std::optional<qint64> stubPid(const TempFolder& folder)
{
    QFile file(folder.path() + QStringLiteral("/pid.txt"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    const qint64 pid = text.trimmed().toLongLong();
    if (!text.endsWith('\n') || pid <= 0) return std::nullopt;
    return pid;
}

// Whether the stub has ended and been reaped.
bool stubEnded(const TempFolder& folder)
{
    const std::optional<qint64> pid = stubPid(folder);
    return pid && !QFile::exists(QStringLiteral("/proc/%1").arg(*pid));
}

}  // namespace

// What the transfer process says is outside input: a process that ends early, hangs, or writes
// what is not an answer fails the request as a transfer (or by its time-out), and never leaves the
// process running.
TEST(HttpSession, ATransferProcessThatMisbehavesFailsTheRequest)
{
    SimHost::Scope sim;
    const QString fails = HttpSession::transferErrorText(QNetworkReply::UnknownNetworkError, QString());
    // printf's octal escapes: a frame is its type, four length bytes and the payload.
    const QString status200 = QStringLiteral(R"(S\0\0\0\4\0\0\0\310)");
    const QString ok = QStringLiteral(R"(D\0\0\0\2ok)");
    const QString end = QStringLiteral(R"(E\0\0\0\4\0\0\0\0)");
    const struct {
        const char* what;
        QString answer;
        QString then;
        std::optional<QByteArray> body;  // a response with this body, else the failure
        bool readsRequest = true;
    } cases[] = {
        {"a whole answer", status200 + QStringLiteral(R"(H\0\0\0\6\0\1Xyes)") + ok + end, QString(), QByteArray("ok")},
        {"ends at once", QString(), QStringLiteral("exit 1"), std::nullopt, false},
        {"ends before its answer's end", status200 + ok, QString(), std::nullopt},
        {"is killed mid-answer", status200, QStringLiteral("kill -9 $$"), std::nullopt},
        {"writes text", QStringLiteral("HTTP/1.1 200 OK\\r\\n\\r\\nok"), QString(), std::nullopt},
        {"announces a frame beyond the limit", QStringLiteral(R"(D\177\377\377\377)"), QStringLiteral("exec sleep 600"),
         std::nullopt},
        {"sends a body before the status", ok + end, QString(), std::nullopt},
        {"sends a status out of range", QStringLiteral(R"(S\0\0\0\4\0\0\0\5)") + end, QString(), std::nullopt},
        {"sends two statuses", status200 + status200 + end, QString(), std::nullopt},
        {"sends a header with a line break", status200 + QStringLiteral(R"(H\0\0\0\6\0\1Xa\nb)") + end, QString(), std::nullopt},
        {"sends an error number out of range", QStringLiteral(R"(E\0\0\0\4\177\0\0\0)"), QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        auto config = configuration(sim->clock());
        config.transferProcess = stubProcess(folder, QStringLiteral("transfer"), c.answer, c.then, c.readsRequest);
        HttpSession session(config);
        PendingRequest pending(session, get(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json"))));
        const auto result = pending.result();
        if (c.body) {
            ASSERT_NE(response(result), nullptr);
            EXPECT_EQ(response(result)->status, 200);
            EXPECT_EQ(response(result)->body, *c.body);
            EXPECT_EQ(response(result)->header("x"), QByteArray("yes"));
        } else {
            ASSERT_EQ(failureKind(result), Kind::transfer);
            EXPECT_EQ(std::get<HttpSession::Failure>(result).description, fails);
        }
        EXPECT_TRUE(eventually([&] { return stubEnded(folder); }));
    }

    // One that never answers times out on the session's clock, or is cancelled; either way it ends.
    // (It writes nothing, so that no late frame moves the time-out on.)
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        TempFolder folder;
        auto config = configuration(sim->clock());
        config.transferProcess = stubProcess(folder, QStringLiteral("transfer"), QString(), QStringLiteral("exec sleep 600"));
        HttpSession session(config);
        PendingRequest pending(session, get(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json"))));
        ASSERT_TRUE(eventually([&] { return stubPid(folder).has_value(); }));
        EXPECT_FALSE(pending.finished());
        if (cancel)
            pending.task->cancel();
        else
            sim->clock().advance(30.0);
        EXPECT_EQ(failureKind(pending.result()), cancel ? Kind::cancelled : Kind::timedOut);
        EXPECT_TRUE(eventually([&] { return stubEnded(folder); }));
    }

    // A body beyond the limit, announced or sent, ends it for its size.
    for (const QString& answer :
         {status200 + QStringLiteral(R"(H\0\0\0\24\0\16Content-Length5000)"), status200 + QStringLiteral(R"(D\0\0\0\5abcde)")}) {
        TempFolder folder;
        auto config = configuration(sim->clock());
        config.bodyLimit = 4;
        config.transferProcess = stubProcess(folder, QStringLiteral("transfer"), answer, QStringLiteral("exec sleep 600"));
        HttpSession session(config);
        PendingRequest pending(session, get(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json"))));
        EXPECT_EQ(failureKind(pending.result()), Kind::bodyTooLarge);
        EXPECT_TRUE(eventually([&] { return stubEnded(folder); }));
    }
}
