#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

// The updater's network client over Qt Network, on a thread of its own ("Tovrane.Updater.net").
// Qt Network lives in a module (Updates/NetworkHopModule.h) loaded at the first hop, so that a
// process that never makes a request never maps it.
// No cookies are kept or sent, nothing is cached, certificates are always checked against the
// system's CA store (plus any CA the configuration adds), redirects are decided by a function, and
// two time-outs bound every transfer: a request time-out (no bytes for that long) and a resource
// time-out (the whole transfer), both counted on the given scheduler.
//
// A session given a transfer process runs each hop (one request and its answer, before any
// redirect) in a short-lived process started from the program's own executable: that process
// resolves the host, makes the connection and the TLS handshake, sends the request and hands the
// answer back over a pipe (status, headers, body bytes as they arrive, the end). Everything else
// stays here: the time-outs, the body limit, redirects, cancellation and the results, which are
// those of a hop made in this process. The TLS stack and the resolver then never load here.
class HttpSession {
public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Configuration {
        Duration requestTimeout = std::chrono::seconds(60);
        Duration resourceTimeout = std::chrono::hours(24 * 7);
        // Whether a redirect from the hop's address to the target may be followed; without a
        // decision no redirect is followed. A refused redirect ends the request with the redirect
        // response itself.
        std::function<bool(const QUrl& from, const QUrl& to)> redirectDecision;
        // Redirects followed at most; after that the last redirect response is the answer.
        int maxRedirects = 10;
        // A body beyond this many bytes ends the request with Failure::Kind::bodyTooLarge.
        std::optional<std::int64_t> bodyLimit;
        // CA certificates (PEM) trusted besides the system's (tests only).
        QList<QByteArray> additionalCaCertificates;
        // Counts the time-outs; the host's scheduler when none.
        Scheduler* scheduler = nullptr;
        // The executable each hop runs in (started with transferSwitch); none: in this process.
        std::optional<QString> transferProcess;
    };

    struct Request {
        QUrl url;
        QByteArray method = "GET";
        QList<Header> headers;
        QByteArray body;
        // A shorter request time-out for this request.
        std::optional<Duration> timeout;
        // A shorter resource time-out for this request: the whole transfer, every hop, however
        // steadily bytes arrive.
        std::optional<Duration> deadline;
        // A body limit for this request in place of the session's.
        std::optional<std::int64_t> bodyLimit;
        // When set, the body of a final 2xx answer goes here, chunk by chunk on the session's
        // thread, instead of into Response::body; false ends the request as a transfer failure.
        // Bodies of other answers are never handed to it.
        std::function<bool(const QByteArray& chunk)> bodySink;
        // Told on the session's thread after each chunk of a 2xx answer: bytes so far and the
        // announced length (none when not announced).
        std::function<void(std::int64_t received, std::optional<std::int64_t> announced)> onProgress;
    };

    struct Response {
        int status = 0;  // 0 when there was no HTTP response
        QList<Header> headers;
        QByteArray body;
        QUrl url;  // the address that answered

        // The first header of that name (case-insensitive).
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    struct Failure {
        enum class Kind { transfer, timedOut, cancelled, bodyTooLarge };
        Kind kind = Kind::transfer;
        QString description;
    };

    // The text the user sees for a transfer that ended with Qt's network error `networkError`
    // (a QNetworkReply::NetworkError, NetworkHopModule::NetworkError): what went wrong in the interface language, then Qt's own
    // text `detail`.
    static QString transferErrorText(int networkError, const QString& detail);

    using Result = std::variant<Response, Failure>;
    // Runs on the session's thread, once per request.
    using Completion = std::function<void(Result)>;

    // One request. cancel() is safe from any thread, also before the transfer has started.
    class Task {
    public:
        virtual ~Task() = default;
        virtual void cancel() = 0;
        // Starts a task made by create(); a task cancelled before ends without a request.
        virtual void resume() = 0;
        // Body bytes received so far, over all hops.
        virtual std::int64_t bytesReceived() const = 0;
    };

    explicit HttpSession(Configuration configuration);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Starts a request from any thread.
    std::shared_ptr<Task> start(Request request, Completion completion);
    // Makes a request that starts on resume().
    std::shared_ptr<Task> create(Request request, Completion completion);

    static inline const char* threadName = "Tovrane.Updater.net";

    // The switch that starts the program as a transfer process.
    static inline const QString transferSwitch = QStringLiteral("--network-transfer");
    // The program's executable when it runs from its bundle, for Configuration::transferProcess;
    // none otherwise.
    static std::optional<QString> transferExecutable();
    // Tests: the executable transferExecutable() gives (an empty text: none); none restores it.
    static void setTransferExecutableForTesting(std::optional<QString> executable);
    // The transfer process: reads one request from standard input, makes it and writes the answer
    // to standard output, then ends the process.
    [[noreturn]] static void runTransferProcess(int argc, char** argv);

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};
