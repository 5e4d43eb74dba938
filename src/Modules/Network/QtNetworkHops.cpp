// The module libtovrane_network.so: the updater's hops over Qt Network. It links Qt only (no
// library of the program, whose process-wide state would be duplicated).
#include "Updates/NetworkHopModule.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

using namespace NetworkHopModule;

using E = QNetworkReply::NetworkError;
static_assert(int(E::NoError) == noError && int(E::ConnectionRefusedError) == connectionRefused
              && int(E::RemoteHostClosedError) == remoteHostClosed && int(E::HostNotFoundError) == hostNotFound
              && int(E::TimeoutError) == timedOut && int(E::OperationCanceledError) == operationCanceled
              && int(E::SslHandshakeFailedError) == sslHandshakeFailed
              && int(E::TemporaryNetworkFailureError) == temporaryNetworkFailure
              && int(E::NetworkSessionFailedError) == networkSessionFailed
              && int(E::BackgroundRequestNotAllowedError) == backgroundRequestNotAllowed
              && int(E::TooManyRedirectsError) == tooManyRedirects && int(E::InsecureRedirectError) == insecureRedirect
              && int(E::UnknownNetworkError) == unknownNetwork && int(E::ProxyConnectionRefusedError) == proxyConnectionRefused
              && int(E::UnknownProxyError) == unknownProxy && int(E::ContentAccessDenied) == contentAccessDenied
              && int(E::ProtocolUnknownError) == protocolUnknown && int(E::ProtocolFailure) == protocolFailure
              && int(E::UnknownServerError) == unknownServer);

// A cookie jar that keeps nothing: no cookie a server sets is ever sent back.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

constexpr qint64 readPiece = 1 << 20;
constexpr qint64 readBufferLimit = 8 << 20;

// The request of one hop as Qt makes it: nothing cached or stored, no cookies, redirects left to
// the caller, and for https the system's CA store plus the request's CAs, with the peer verified.
QNetworkRequest networkRequest(const HopRequest& hop)
{
    QNetworkRequest request(hop.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const Header& h : hop.headers) request.setRawHeader(h.first, h.second);
    if (hop.url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas;
        for (const QByteArray& pem : hop.caCertificates) cas += QSslCertificate::fromData(pem, QSsl::Pem);
        if (!cas.isEmpty()) ssl.addCaCertificates(cas);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
    }
    return request;
}

class ReplyAnswer final : public Answer {
public:
    explicit ReplyAnswer(const QNetworkReply* reply) : m_reply(reply) { }
    int status() const override
    {
        const QVariant attribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return attribute.isValid() ? attribute.toInt() : 0;
    }
    std::optional<std::int64_t> announcedLength() const override
    {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? std::optional<std::int64_t>(length.toLongLong()) : std::nullopt;
    }
    QList<Header> headers() const override
    {
        QList<Header> list;
        for (const auto& pair : m_reply->rawHeaderPairs()) list.append({pair.first, pair.second});
        return list;
    }

private:
    const QNetworkReply* m_reply;
};

// A call it makes may destroy the hop: each slot holds the events and the answer for the call and
// touches nothing of the hop after a call that ended its use.
class ReplyHop final : public Hop {
public:
    ReplyHop(QNetworkReply* reply, HopEvents events)
        : m_reply(reply), m_events(std::make_shared<const HopEvents>(std::move(events)))
    {
        // Qt stops reading from the server while this much waits unread, so a large body never
        // piles up in memory.
        reply->setReadBufferSize(readBufferLimit);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            const auto events = m_events;
            if (events->metaData) events->metaData(ReplyAnswer(m_reply));
        });
        QObject::connect(reply, &QIODevice::readyRead, reply, [this] {
            const auto events = m_events;
            drain(*events, m_reply, ReplyAnswer(m_reply));
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
            const auto events = m_events;
            QNetworkReply* reply = m_reply;
            const ReplyAnswer answer(reply);
            if (!drain(*events, reply, answer)) return;
            if (events->finished) events->finished(answer, int(reply->error()), reply->errorString());
        });
    }

    ~ReplyHop() override
    {
        if (!m_reply) return;
        QObject::disconnect(m_reply, nullptr, nullptr, nullptr);
        if (!m_reply->isFinished()) m_reply->abort();
        m_reply->deleteLater();
    }

private:
    // Hands on what `reply` holds, in pieces of at most a read's size, so that a large body is
    // never gathered into one array; false once a call has ended the hop's use. The reply outlives
    // the hop until control is back in the event loop.
    static bool drain(const HopEvents& events, QNetworkReply* reply, const Answer& answer)
    {
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(readPiece);
            if (chunk.isEmpty()) break;
            if (events.data && !events.data(answer, chunk)) return false;
        }
        return true;
    }

    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<const HopEvents> m_events;
};

// Each request has an access manager of its own, so that no two requests share one of Qt's pooled
// connections: a transfer ended early (too large, timed out, cancelled) leaves its connection to
// Qt's own handling of the server's close, which may resend the request on that connection, and a
// later request queued on the same pool then failed with "Connection closed".
class ManagerClient final : public Client {
public:
    ManagerClient() : m_manager(new QNetworkAccessManager)
    {
        m_manager->setCookieJar(new NoCookieJar(m_manager));
        m_manager->setAutoDeleteReplies(false);
    }
    ~ManagerClient() override
    {
        if (m_manager) m_manager->deleteLater();
    }

    std::unique_ptr<Hop> start(const HopRequest& hop, HopEvents events) override
    {
        const QNetworkRequest request = networkRequest(hop);
        QNetworkReply* reply = hop.body.isEmpty() && hop.method == "GET"
                                   ? m_manager->get(request)
                                   : m_manager->sendCustomRequest(request, hop.method, hop.body);
        return std::make_unique<ReplyHop>(reply, std::move(events));
    }

private:
    QPointer<QNetworkAccessManager> m_manager;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) NetworkHopModule::Client* tovrane_network_client() { return new ManagerClient; }
