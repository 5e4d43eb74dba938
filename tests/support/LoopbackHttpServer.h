#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A small HTTP(S) server on the loopback interface (127.0.0.1 and [::1], a port the system
// chooses), on a thread of its own, answering scripted routes and recording every request.
// One response per connection ("Connection: close").
class LoopbackHttpServer {
public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Route {
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        // How the response is sent.
        enum class Delivery {
            whole,  // the status, the headers and the body
            headersOnly,  // the status and the headers, then nothing (the connection stays open)
            silent,  // nothing at all (the connection stays open)
            onRelease,  // the headers, then one byte of the body for every release() call
            shortBody,  // announces the body's size plus 1000 bytes, sends the body and closes
            unannounced,  // no Content-Length: the body, then the connection closes
        };
        Delivery delivery = Delivery::whole;
        // A Content-Length other than the body's (whole delivery only).
        std::optional<qint64> announcedLength;

        static Route make(int status, QList<Header> headers, QByteArray body, Delivery delivery = Delivery::whole,
                          std::optional<qint64> announcedLength = std::nullopt)
        {
            Route route;
            route.status = status;
            route.headers = std::move(headers);
            route.body = std::move(body);
            route.delivery = delivery;
            route.announcedLength = announcedLength;
            return route;
        }
    };

    struct RecordedRequest {
        QByteArray method;
        QString path;
        // The query items in order, percent-decoded.
        QList<std::pair<QString, QString>> query;
        QList<Header> headers;
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    // TLS material made for one server: a throw-away CA and a server certificate it signs for
    // 127.0.0.1, ::1 and localhost. Made with the openssl tool; none when it is missing.
    struct Tls {
        QSslCertificate ca;
        QSslCertificate certificate;
        QSslKey key;
    };
    static std::optional<Tls> makeTls();

    // Plain HTTP, or HTTPS with the given certificate and key.
    explicit LoopbackHttpServer(std::optional<Tls> tls = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port><path>" (https for a TLS server); `host` may be "localhost" or "[::1]".
    QUrl url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    // Scripts the answer for a path (without the query); unknown paths answer 404.
    void setRoute(const QString& path, Route route);
    // Sends one more byte of every onRelease response in progress.
    void release();

    std::vector<RecordedRequest> requests() const;
    // Waits (bounded by real time) until `count` requests have arrived.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
