#pragma once

#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncCrypto.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class SyncNetQueue;
struct sockaddr;

// One TCP connection of the sharing protocol, dialed or accepted: length-prefixed packets, sealed
// once the handshake has made keys. Every action and every callback runs on the network queue;
// every operation takes a completion that runs exactly once there, with a value or a typed error.
// The queue must outlive its connections.
class SyncConnection : public std::enable_shared_from_this<SyncConnection> {
public:
    struct ConnectionError {
        enum Kind { invalidFrameLength, networkFailed, protocolMismatch, rejected, closed, timeout, authenticationFailed };
        Kind kind = closed;
        std::int64_t length = 0;  // invalidFrameLength: the length read
        QString text;  // networkFailed, protocolMismatch, rejected

        static ConnectionError makeInvalidFrameLength(std::int64_t n) { return {invalidFrameLength, n, {}}; }
        static ConnectionError makeNetworkFailed(QString description) { return {networkFailed, 0, std::move(description)}; }
        static ConnectionError makeProtocolMismatch(QString what) { return {protocolMismatch, 0, std::move(what)}; }
        static ConnectionError makeRejected(QString code) { return {rejected, 0, std::move(code)}; }
        static ConnectionError makeClosed() { return {closed, 0, {}}; }
        static ConnectionError makeTimeout() { return {timeout, 0, {}}; }
        static ConnectionError makeAuthenticationFailed() { return {authenticationFailed, 0, {}}; }
        bool operator==(const ConnectionError&) const = default;
    };

    // A send fails with the connection's error, the frame codec's or the cipher's, unchanged.
    using SendError = std::variant<ConnectionError, SyncFrame::CodecError, VoskSyncCrypto::Failure>;
    using SendCompletion = std::function<void(std::optional<SendError>)>;
    using ReadyCompletion = std::function<void(std::optional<ConnectionError>)>;
    using ReceiveCompletion = std::function<void(SyncExpected<QByteArray, ConnectionError>)>;

    // The largest payload of a packet: a frame at its limit plus the tag.
    static constexpr std::int64_t packetLimit = SyncWire::packetPayloadLimit;
    // The largest packet read before the peer has proved anything: the plain hello and hello_ack, the
    // first sealed packet the answering side reads, every packet of a pairing connection.
    static constexpr std::int64_t handshakePacketLimit = 65'536;
    // A packet's buffer grows as its bytes arrive, at most this much ahead of them.
    static constexpr std::int64_t receiveGrowth = 1'048'576;
    // A refused or unreachable dial is tried again after this long, until the start's time-out.
    static constexpr double redialSeconds = 1.0;

    // A new outgoing connection, not yet started.
    static std::shared_ptr<SyncConnection> connect(const SyncEndpoint& endpoint, SyncNetQueue& queue);
    // A connection the listener accepted; takes the socket.
    static std::shared_ptr<SyncConnection> accepted(int socket, SyncNetQueue& queue);
    ~SyncConnection();
    SyncConnection(const SyncConnection&) = delete;
    SyncConnection& operator=(const SyncConnection&) = delete;

    // Dials (outgoing) and completes when the connection is usable, with timeout after
    // `timeoutSeconds` (the connection is then closed), networkFailed for a dial that fails outright,
    // or closed when close() came first.
    void startAndWaitReady(double timeoutSeconds, ReadyCompletion completion);

    std::optional<QString> initialRemoteHost() const { return m_initialRemoteHost; }
    // The initial host, else the socket's peer address; any thread.
    std::optional<QString> remoteHost() const;

    // Installs two ciphers made from the keys (one seals, one opens; both counters at 0). Waits until
    // they are installed on the queue (at once when called there), at most 30 s: a queue that does
    // not answer by then closes the connection.
    std::optional<VoskSyncCrypto::CryptoError> activateCipher(const QByteArray& sendKey, const QByteArray& recvKey);

    // Seals when asked, then writes the length prefix and the payload together, in one step on the
    // queue: concurrent senders never interleave, and the counter order is the wire order.
    void sendRawPacket(QByteArray payload, bool encrypt, SendCompletion completion);
    void sendEncryptedFrame(const SyncFrame& frame, SendCompletion completion);
    template <typename Message>
    void sendPlaintextJSON(const Message& message, SendCompletion completion)
    {
        sendRawPacket(SyncJson::encode(message), false, std::move(completion));
    }
    template <typename Message>
    void sendEncryptedJSON(const Message& message, SendCompletion completion)
    {
        auto frame = SyncFrame::encodeJSON(message);
        if (!frame) {
            failSend(std::move(completion), SendError{frame.error()});
            return;
        }
        sendRawPacket(std::move(frame.value()), true, std::move(completion));
    }

    // One packet's payload, opened when asked. `timeoutSeconds` bounds each single wait for bytes
    // (none: no limit) and closes the connection when it passes. A length of 0 or above `maxLength`
    // (at most packetLimit) fails with invalidFrameLength before any payload is read.
    void receiveRawPacket(bool decrypt, std::optional<double> timeoutSeconds, ReceiveCompletion completion,
                          std::int64_t maxLength = packetLimit);
    // Ends the connection once (on the queue; returns at once). Later operations fail with closed;
    // waiting ones end with closed.
    void close();

    // The host text of a socket address: IPv4 dotted; IPv6 in its standard form without zone, and an
    // IPv4-mapped address as the IPv4 one. None for other families.
    static std::optional<QString> extractHost(const sockaddr* address);
    // The host text of an endpoint named by text: a name as it is, an address as above.
    static std::optional<QString> extractHost(const QString& hostText);
    static QString ipv4String(const unsigned char bytes[4]);

    // Tests look inside.
    std::int64_t receiveBufferCapacityForTesting() const;  // of the read waiting, 0 without one
    int cancelCountForTesting() const;
    std::int64_t receivedBytesForTesting() const;
    bool readWaitingForTesting() const;  // a read waits for bytes, its time-out running

private:
    struct Impl;
    struct PendingRead;
    SyncConnection(SyncNetQueue& queue, std::optional<SyncEndpoint> endpoint, int socket);
    void failSend(SendCompletion completion, SendError error);

    // Exactly `count` bytes; and one receive of `minimum`…`maximum` bytes, each wait bounded as in
    // receiveRawPacket. Others receive whole packets only.
    void readExact(std::int64_t count, std::optional<double> timeoutSeconds, ReceiveCompletion completion);
    void readChunk(std::int64_t minimum, std::int64_t maximum, std::optional<double> timeoutSeconds,
                   ReceiveCompletion completion);

    // On the queue.
    void finishStart(std::optional<ConnectionError> error);
    void resolveAndDial();
    void dialNext();
    void connectFinished();
    void becomeReady();
    void dropSocket();
    void updateWatch();
    void onReady(std::uint32_t events);
    void pump();
    void writeAvailable();
    void failWrites(const ConnectionError& error);
    void startRead(PendingRead read, std::optional<double> timeoutSeconds, ReceiveCompletion completion);
    void waitForBytes();
    void armReadTimer(std::chrono::nanoseconds delay);
    void finishRead(SyncExpected<QByteArray, ConnectionError> result);
    void readAvailable();

    SyncNetQueue& m_queue;
    std::optional<QString> m_initialRemoteHost;
    std::unique_ptr<Impl> d;  // queue-only
    std::atomic<int> m_socket{-1};
};

// The words the user reads for a failed connection to `endpoint`.
QString describeSyncConnectionError(const SyncConnection::ConnectionError& error, const SyncEndpoint& endpoint);
