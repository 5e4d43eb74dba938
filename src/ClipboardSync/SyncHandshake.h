#pragma once

#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/Protocol/HandshakeMode.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncEndpoint.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncFlow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The four messages that open every sharing connection: "hello" and "hello_ack" in the clear, then
// "auth_finish" and "auth_ok" sealed with the keys they agreed. Both sides prove that they hold the
// group key without sending it; a side that cannot prove it gets nothing.
namespace SyncHandshake {

// The answering side waits this long for the connection, the hello and the dialler's proof.
inline constexpr double answerSeconds = 10.0;
// The dialling side waits this long for each answer.
inline constexpr double replySeconds = 8.0;
// The port of a device whose hello names none.
inline constexpr std::uint16_t defaultListenPort = 37219;

// This device as the handshake presents it, read on the main thread.
struct LocalSide {
    QString deviceID;
    QByteArray groupKey;
    QStringList revokedDeviceIDs;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::macos;
    std::uint16_t listenPort = 0;
};

// A hello that passed the checks, with its key and nonce decoded.
struct CheckedHello {
    SyncHelloMessage hello;
    QByteArray ephPub;
    QByteArray nonce;
};

// Why a hello is refused with "bad_hello": none when it passes. The checks, in order: the type is
// "hello", the protocol is 1, the device id is not empty and not ours, the key is Base64 of 32 bytes
// and the nonce Base64 of 16.
std::optional<QString> helloFault(const SyncHelloMessage& hello, const QString& ownDeviceID);
std::optional<CheckedHello> checkHello(const SyncHelloMessage& hello, const QString& ownDeviceID);
// Modes sync and file only: "wrong_group" for a missing or other group, "revoked" for a device
// removed from the group; none when the device may go on.
std::optional<QString> groupRefusal(const SyncHelloMessage& hello, const LocalSide& local);
// The hello_ack that refuses with `code`.
SyncHelloAckMessage refusal(const QString& code, const LocalSide& local);

// Why a dial failed: the connection's error (a refusal and a failed proof among them), or another
// failure's technical text (a key that does not agree, an answer that does not decode).
using DialError = std::variant<SyncConnection::ConnectionError, QString>;

// The answering side of one accepted connection. Runs on the network queue; it reads the service
// only through the callbacks, each called on the main thread while the flow lives.
class Incoming final : public SyncFlow {
public:
    struct Authenticated {
        HandshakeMode mode = HandshakeMode::sync;
        SyncHelloMessage hello;
        std::shared_ptr<SyncConnection> connection;
    };
    struct Pairing {
        CheckedHello hello;
        std::shared_ptr<SyncConnection> connection;
    };
    struct Callbacks {
        // This device now; none when it should not answer any more (the connection is closed).
        std::function<std::optional<LocalSide>()> localSide;
        // One hint per live session, for the auth_ok.
        std::function<std::vector<PeerHint>()> sessionHints;
        // The connection goes on by its mode; the receiver owns it from then on.
        std::function<void(Pairing)> pairing;
        std::function<void(Authenticated)> authenticated;
        // Once, when the handshake is over either way (after the hand-off).
        std::function<void()> ended;
    };

    Incoming(SyncNetQueue& queue, std::shared_ptr<SyncConnection> connection, QString host, Callbacks callbacks);
    ~Incoming() override;
    void run();
    const QString& host() const { return m_host; }

private:
    void readHello();
    void answer(SyncHelloMessage hello, const LocalSide& local);
    void readProof(VoskSyncCrypto::SyncSessionKeys keys);
    void acceptProof(const QByteArray& packet, const QByteArray& clientProof);
    // Closes the connection and ends; `why` (a short technical reason) is logged when given.
    void fail(const QString& why = {});
    void refuse(const QString& code, const LocalSide& local, const QString& why);
    void endOnMain(std::function<void(Incoming&)> handOff);
    void handOffAuthenticated();

    std::shared_ptr<SyncConnection> m_connection;
    const QString m_host;
    SyncHelloMessage m_hello;
    Callbacks m_callbacks;
    std::atomic<bool> m_over{false};
};

// The dialling side: connects, proves, and hands back the authenticated connection.
class Outgoing final : public SyncFlow {
public:
    struct Success {
        std::shared_ptr<SyncConnection> connection;
        SyncHelloAckMessage ack;
        std::vector<PeerHint> peers;
    };
    using Result = std::variant<Success, DialError>;
    // `done` runs once on the main thread while the flow lives.
    Outgoing(SyncNetQueue& queue, SyncEndpoint endpoint, HandshakeMode mode, double timeoutSeconds, LocalSide local,
             std::function<void(Result)> done);
    ~Outgoing() override;
    void run();
    // On the main thread: ends the flow and answers its caller with closed, unless it answered.
    void abandon();

private:
    void sendHello();
    void readAck(std::shared_ptr<X25519KeyPair> keyPair, QByteArray nonce);
    void readAuthOk(SyncHelloAckMessage ack);
    void fail(DialError error);
    void finish(Result result);

    const SyncEndpoint m_endpoint;
    const HandshakeMode m_mode;
    const double m_timeoutSeconds;
    const LocalSide m_local;
    std::shared_ptr<SyncConnection> m_connection;
    std::function<void(Result)> m_done;
    std::atomic<bool> m_answered{false};
};

}  // namespace SyncHandshake
