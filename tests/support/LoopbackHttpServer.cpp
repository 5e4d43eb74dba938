#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// Accepts connections on one address, wrapping them in TLS when material is given.
class LoopbackListener : public QTcpServer {
public:
    LoopbackListener(const std::optional<LoopbackHttpServer::Tls>& tls, std::function<void(QTcpSocket*)> accepted)
        : m_tls(tls), m_accepted(std::move(accepted))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_tls) {
            auto* socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            m_accepted(socket);
            return;
        }
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_tls->certificate);
        configuration.setPrivateKey(m_tls->key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(configuration);
        m_accepted(socket);
        socket->startServerEncryption();
    }

private:
    std::optional<LoopbackHttpServer::Tls> m_tls;
    std::function<void(QTcpSocket*)> m_accepted;
};

}  // namespace

std::optional<QByteArray> LoopbackHttpServer::RecordedRequest::header(const QByteArray& name) const
{
    for (const Header& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

struct LoopbackHttpServer::Impl {
    std::optional<Tls> tls;
    QThread thread;
    QObject* context = nullptr;
    std::vector<QTcpServer*> listeners;
    quint16 port = 0;

    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::map<QString, Route> routes;
    std::vector<RecordedRequest> requests;

    // Server thread only: responses waiting for release(), with how much of the body they sent.
    struct Trickle {
        QTcpSocket* socket;
        QByteArray body;
        qsizetype sent = 0;
    };
    std::vector<Trickle> trickles;

    void accepted(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            const QUrl target(QString::fromLatin1(first.value(1)));
            request.path = target.path();
            for (const auto& [name, value] : QUrlQuery(target).queryItems(QUrl::FullyDecoded))
                request.query.append({name, value});
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                Header h{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
                if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) length = h.second.toLongLong();
                request.headers.append(h);
            }
            if (buffer->size() < end + 4 + length) return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
            respond(socket, std::move(request));
        });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
            std::erase_if(trickles, [socket](const Trickle& t) { return t.socket == socket; });
            socket->deleteLater();
        });
    }

    void respond(QTcpSocket* socket, RecordedRequest request)
    {
        Route route;
        {
            std::lock_guard guard(lock);
            const auto it = routes.find(request.path);
            if (it != routes.end())
                route = it->second;
            else
                route.status = 404;
            requests.push_back(std::move(request));
        }
        arrived.notify_all();
        if (route.delivery == Route::Delivery::silent) return;
        qint64 length = route.announcedLength.value_or(route.body.size());
        if (route.delivery == Route::Delivery::shortBody) length = route.body.size() + 1000;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonPhrase(route.status) + "\r\n";
        for (const Header& h : route.headers) head += h.first + ": " + h.second + "\r\n";
        if (route.delivery != Route::Delivery::unannounced) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        switch (route.delivery) {
        case Route::Delivery::whole:
        case Route::Delivery::shortBody:
        case Route::Delivery::unannounced:
            socket->write(route.body);
            socket->disconnectFromHost();
            break;
        case Route::Delivery::onRelease: trickles.push_back({socket, route.body, 0}); break;
        case Route::Delivery::headersOnly:
        case Route::Delivery::silent: break;
        }
    }

    void releaseOne()
    {
        for (Trickle& t : trickles) {
            if (t.sent >= t.body.size()) continue;
            t.socket->write(t.body.mid(t.sent, 1));
            t.socket->flush();
            ++t.sent;
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer(std::optional<Tls> tls) : d(std::make_unique<Impl>())
{
    d->tls = std::move(tls);
    d->thread.setObjectName(QStringLiteral("LoopbackHttpServer"));
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    Impl* impl = d.get();
    QMetaObject::invokeMethod(
        d->context,
        [impl] {
            const auto accept = [impl](QTcpSocket* socket) { impl->accepted(socket); };
            auto* v4 = new LoopbackListener(impl->tls, accept);
            v4->setParent(impl->context);
            if (!v4->listen(QHostAddress::LocalHost, 0)) return;
            impl->port = v4->serverPort();
            impl->listeners.push_back(v4);
            auto* v6 = new LoopbackListener(impl->tls, accept);
            v6->setParent(impl->context);
            if (v6->listen(QHostAddress::LocalHostIPv6, impl->port)) impl->listeners.push_back(v6);
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    QObject* context = d->context;
    QMetaObject::invokeMethod(
        context,
        [context] {
            delete context;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    d->thread.wait(10000);
}

bool LoopbackHttpServer::isListening() const { return d->port != 0; }
quint16 LoopbackHttpServer::port() const { return d->port; }

QUrl LoopbackHttpServer::url(const QString& path, const QString& host) const
{
    return QUrl((d->tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host + u':' + QString::number(d->port)
                + path);
}

void LoopbackHttpServer::setRoute(const QString& path, Route route)
{
    std::lock_guard guard(d->lock);
    d->routes[path] = std::move(route);
}

void LoopbackHttpServer::release()
{
    Impl* impl = d.get();
    QMetaObject::invokeMethod(
        d->context, [impl] { impl->releaseOne(); }, Qt::BlockingQueuedConnection);
}

std::vector<LoopbackHttpServer::RecordedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard guard(d->lock);
    return d->requests;
}

bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(d->lock);
    return d->arrived.wait_for(guard, timeout, [&] { return d->requests.size() >= count; });
}

std::optional<LoopbackHttpServer::Tls> LoopbackHttpServer::makeTls()
{
    QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const auto run = [&dir](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    QFile extensions(dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)) return std::nullopt;
    extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n");
    extensions.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=Loopback Test CA"), QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}))
        return std::nullopt;
    if (!run(QStringList{QStringLiteral("req")} + ec
             + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                           QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}))
        return std::nullopt;
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
              QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
              QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")}))
        return std::nullopt;
    const auto read = [&dir](const char* name) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    Tls tls;
    tls.ca = QSslCertificate(read("ca.pem"));
    tls.certificate = QSslCertificate(read("server.pem"));
    tls.key = QSslKey(read("server.key"), QSsl::Ec);
    if (tls.ca.isNull() || tls.certificate.isNull() || tls.key.isNull()) return std::nullopt;
    return tls;
}
