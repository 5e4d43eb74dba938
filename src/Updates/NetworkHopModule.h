#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The contract of the network module (src/Modules/Network, libtovrane_network.so), which the
// updater's HTTP session loads at its first request, so that Qt Network and what it links are
// mapped only by a process that makes one: hops over Qt Network (one request and its answer, no
// redirect followed), with no cookie kept or sent, nothing cached and, for https, the peer verified
// against the system's CA store plus the CAs given. A client and its hops live on the thread that
// made them, which runs an event loop.
namespace NetworkHopModule {

constexpr const char* moduleFileName = "libtovrane_network.so";
constexpr const char* clientSymbol = "tovrane_network_client";

// Qt Network's error numbers (QNetworkReply::NetworkError), handed on unchanged; the module
// checks that they agree.
enum NetworkError : int {
    noError = 0,
    connectionRefused = 1,
    remoteHostClosed = 2,
    hostNotFound = 3,
    timedOut = 4,
    operationCanceled = 5,
    sslHandshakeFailed = 6,
    temporaryNetworkFailure = 7,
    networkSessionFailed = 8,
    backgroundRequestNotAllowed = 9,
    tooManyRedirects = 10,
    insecureRedirect = 11,
    unknownNetwork = 99,
    proxyConnectionRefused = 101,
    unknownProxy = 199,
    contentAccessDenied = 201,
    protocolUnknown = 301,
    protocolFailure = 399,
    unknownServer = 499,
};

using Header = std::pair<QByteArray, QByteArray>;

struct HopRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<Header> headers;
    QByteArray body;
    // CA certificates (PEM, one or more each) trusted besides the system's, for https.
    QList<QByteArray> caCertificates;
};

// The answer of a hop as far as it has arrived.
class Answer {
public:
    virtual ~Answer() = default;
    // 0 while no status line has arrived.
    virtual int status() const = 0;
    virtual std::optional<std::int64_t> announcedLength() const = 0;
    virtual QList<Header> headers() const = 0;
};

// What a hop tells, on its thread. A call that answers false has ended the hop's use (the hop may
// already be destroyed in it): nothing more is told.
struct HopEvents {
    // The status line and the headers arrived (again, when they changed).
    std::function<bool(const Answer&)> metaData;
    // A piece of the body, in arrival order, never more than a megabyte.
    std::function<bool(const Answer&, const QByteArray& chunk)> data;
    // The end, after the last piece: a NetworkError and Qt's text for it.
    std::function<void(const Answer&, int networkError, const QString& errorText)> finished;
};

// Destroying a hop ends its transfer; it tells nothing more.
class Hop {
public:
    virtual ~Hop() = default;
};

// One request's connection pool: the hops of a request and its redirects share it, no other
// request does.
class Client {
public:
    virtual ~Client() = default;
    virtual std::unique_ptr<Hop> start(const HopRequest& request, HopEvents events) = 0;
};

// The module's entry point: a new client on the calling thread.
using ClientMaker = Client* (*)();

}  // namespace NetworkHopModule
