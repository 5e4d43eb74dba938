#include "ClipboardSync/SyncHandshake.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/SyncCrypto.h"

#include <utility>

namespace SyncHandshake {

namespace {

constexpr int handshakeKeyBytes = 32;
constexpr int handshakeNonceBytes = 16;

using ConnectionError = SyncConnection::ConnectionError;
using Received = SyncExpected<QByteArray, ConnectionError>;

QString describeSendError(const SyncConnection::SendError& error)
{
    if (const auto* connection = std::get_if<ConnectionError>(&error))
        return connection->text.isEmpty() ? QStringLiteral("send failed (%1)").arg(int(connection->kind)) : connection->text;
    if (std::holds_alternative<SyncFrame::CodecError>(error)) return QStringLiteral("frame could not be encoded");
    return QStringLiteral("message could not be sealed");
}

DialError dialErrorOfSend(const SyncConnection::SendError& error)
{
    if (const auto* connection = std::get_if<ConnectionError>(&error)) return *connection;
    return describeSendError(error);
}

QString describeCrypto(const VoskSyncCrypto::Failure& failure)
{
    if (const auto* platform = std::get_if<VoskSyncCrypto::PlatformError>(&failure)) return platform->text;
    return QStringLiteral("key agreement failed (%1)").arg(int(std::get<VoskSyncCrypto::CryptoError>(failure)));
}

QString hostForLog(const QString& host) { return host.isEmpty() ? QStringLiteral("?") : host; }

}  // namespace

std::optional<QString> helloFault(const SyncHelloMessage& hello, const QString& ownDeviceID)
{
    if (hello.type != QLatin1String("hello")) return QStringLiteral("not a hello");
    if (hello.proto != 1) return QStringLiteral("protocol %1").arg(hello.proto);
    if (hello.deviceId.isEmpty()) return QStringLiteral("no device id");
    if (hello.deviceId == ownDeviceID) return QStringLiteral("our own device id");
    const auto key = SyncJson::base64Bytes(hello.ephPub);
    if (!key || key->size() != handshakeKeyBytes) return QStringLiteral("bad key");
    const auto nonce = SyncJson::base64Bytes(hello.nonce);
    if (!nonce || nonce->size() != handshakeNonceBytes) return QStringLiteral("bad nonce");
    return std::nullopt;
}

std::optional<CheckedHello> checkHello(const SyncHelloMessage& hello, const QString& ownDeviceID)
{
    if (helloFault(hello, ownDeviceID)) return std::nullopt;
    return CheckedHello{hello, *SyncJson::base64Bytes(hello.ephPub), *SyncJson::base64Bytes(hello.nonce)};
}

std::optional<QString> groupRefusal(const SyncHelloMessage& hello, const LocalSide& local)
{
    if (!hello.groupId || *hello.groupId != VoskSyncCrypto::groupID(local.groupKey)) return QStringLiteral("wrong_group");
    if (local.revokedDeviceIDs.contains(hello.deviceId)) return QStringLiteral("revoked");
    return std::nullopt;
}

SyncHelloAckMessage refusal(const QString& code, const LocalSide& local)
{
    SyncHelloAckMessage ack;
    ack.accepted = false;
    ack.error = code;
    ack.deviceId = local.deviceID;
    ack.deviceName = local.deviceName;
    ack.platform = local.platform;
    ack.listenPort = local.listenPort;
    return ack;
}

// ---- answering side

Incoming::Incoming(SyncNetQueue& queue, std::shared_ptr<SyncConnection> connection, QString host, Callbacks callbacks)
    : SyncFlow(queue), m_connection(std::move(connection)), m_host(std::move(host)), m_callbacks(std::move(callbacks))
{
}

Incoming::~Incoming()
{
    if (m_connection) m_connection->close();
}

void Incoming::run()
{
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    queue().async([weak] {
        auto self = std::static_pointer_cast<Incoming>(weak.lock());
        if (!self || self->isCancelled()) return;
        self->m_connection->startAndWaitReady(
            answerSeconds, self->wait<std::optional<ConnectionError>>(
                               std::nullopt, [raw = self.get()](std::optional<std::optional<ConnectionError>> result) {
                                   if (!result || *result) {
                                       raw->fail();
                                       return;
                                   }
                                   raw->readHello();
                               }));
    });
}

void Incoming::readHello()
{
    m_connection->receiveRawPacket(
        false, answerSeconds,
        wait<Received>(seconds(answerSeconds),
                       [this](std::optional<Received> packet) {
                           if (!packet || !packet->ok()) {
                               fail();
                               return;
                           }
                           auto hello = SyncJson::decode<SyncHelloMessage>(packet->value());
                           if (!hello) {
                               fail(QStringLiteral("undecodable hello (%1)").arg(QString::fromStdString(hello.error().reason)));
                               return;
                           }
                           onMain<std::optional<LocalSide>>(
                               [this] { return m_callbacks.localSide ? m_callbacks.localSide() : std::nullopt; },
                               [this, hello = std::move(hello.value())](std::optional<LocalSide> local) {
                                   if (!local) {
                                       fail();
                                       return;
                                   }
                                   answer(hello, *local);
                               });
                       }),
        SyncConnection::handshakePacketLimit);
}

void Incoming::answer(SyncHelloMessage hello, const LocalSide& local)
{
    if (auto fault = helloFault(hello, local.deviceID)) {
        refuse(QStringLiteral("bad_hello"), local, *fault);
        return;
    }
    CheckedHello checked = *checkHello(hello, local.deviceID);
    if (hello.mode == HandshakeMode::pair) {
        endOnMain([checked = std::move(checked)](Incoming& self) mutable {
            if (self.m_callbacks.pairing) {
                self.m_callbacks.pairing({std::move(checked), std::exchange(self.m_connection, nullptr)});
            }
        });
        return;
    }
    if (auto code = groupRefusal(hello, local)) {
        refuse(*code, local, *code);
        return;
    }
    m_hello = hello;
    auto keyPair = X25519KeyPair::generate();
    auto serverNonce = VoskSyncCrypto::randomBytes(handshakeNonceBytes);
    if (!keyPair || !serverNonce) {
        fail();
        return;
    }
    auto secret = VoskSyncCrypto::sharedSecret(*keyPair, checked.ephPub);
    if (!secret) {
        fail(describeCrypto(secret.error()));
        return;
    }
    const QByteArray serverPub = keyPair->rawPublicKey();
    auto keys = VoskSyncCrypto::deriveSyncSession(hello.mode, local.groupKey, checked.nonce, *serverNonce, checked.ephPub,
                                                  serverPub, hello.deviceId, local.deviceID, secret.value());
    QByteArray sharedBytes = secret.value();
    wipeSecret(sharedBytes);
    if (!keys) {
        fail();
        return;
    }
    SyncHelloAckMessage ack;
    ack.accepted = true;
    ack.deviceId = local.deviceID;
    ack.deviceName = local.deviceName;
    ack.platform = local.platform;
    ack.ephPub = QString::fromLatin1(serverPub.toBase64());
    ack.nonce = QString::fromLatin1(serverNonce->toBase64());
    ack.proof = QString::fromLatin1(keys.value().serverProof.toBase64());
    ack.listenPort = local.listenPort;
    m_connection->sendPlaintextJSON(
        ack, wait<std::optional<SyncConnection::SendError>>(
                 std::nullopt, [this, keys = keys.value()](std::optional<std::optional<SyncConnection::SendError>> sent) {
                     if (!sent || *sent) {
                         fail();
                         return;
                     }
                     if (m_connection->activateCipher(keys.s2cKey, keys.c2sKey)) {
                         fail();
                         return;
                     }
                     readProof(keys);
                 }));
}

void Incoming::readProof(VoskSyncCrypto::SyncSessionKeys keys)
{
    m_connection->receiveRawPacket(true, answerSeconds,
                                   wait<Received>(seconds(answerSeconds),
                                                  [this, clientProof = keys.clientProof](std::optional<Received> packet) {
                                                      if (!packet || !packet->ok()) {
                                                          fail(packet ? QStringLiteral("no proof") : QString());
                                                          return;
                                                      }
                                                      acceptProof(packet->value(), clientProof);
                                                  }),
                                   SyncConnection::handshakePacketLimit);
}

void Incoming::acceptProof(const QByteArray& packet, const QByteArray& clientProof)
{
    auto frame = SyncFrame::decode(packet);
    const auto* json = frame ? std::get_if<SyncFrame::json>(&frame.value().value) : nullptr;
    if (!json) {
        fail(QStringLiteral("proof is not a message"));
        return;
    }
    auto finish = SyncJson::decode<AuthFinishMessage>(json->bytes);
    if (!finish || finish.value().type != QLatin1String("auth_finish")) {
        fail(QStringLiteral("proof is not auth_finish"));
        return;
    }
    const auto proof = SyncJson::base64Bytes(finish.value().proof);
    if (!proof || !VoskSyncCrypto::constantTimeEquals(*proof, clientProof)) {
        fail(QStringLiteral("wrong proof"));
        return;
    }
    // Authenticated: the hints come from the sessions on the main thread, the answer goes back out
    // here, and the hand-off happens on the main thread again.
    onMain<std::vector<PeerHint>>(
        [this] { return m_callbacks.sessionHints ? m_callbacks.sessionHints() : std::vector<PeerHint>{}; },
        [this](std::vector<PeerHint> hints) {
            AuthOkMessage ok;
            ok.peers = std::move(hints);
            m_connection->sendEncryptedJSON(
                ok, wait<std::optional<SyncConnection::SendError>>(
                        std::nullopt, [this](std::optional<std::optional<SyncConnection::SendError>> sent) {
                            if (!sent || *sent) {
                                fail();
                                return;
                            }
                            handOffAuthenticated();
                        }));
        });
}

void Incoming::fail(const QString& why)
{
    if (m_over.exchange(true)) return;
    if (!why.isEmpty()) Log::sync().notice(QStringLiteral("剪贴板共享拒绝了来自 %1 的连接：%2").arg(hostForLog(m_host), why));
    if (m_connection) m_connection->close();
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    MainQueue::async([weak] {
        auto self = std::static_pointer_cast<Incoming>(weak.lock());
        if (!self || self->isCancelled()) return;
        if (auto ended = std::exchange(self->m_callbacks.ended, nullptr)) ended();
    });
}

void Incoming::refuse(const QString& code, const LocalSide& local, const QString& why)
{
    if (m_over.exchange(true)) return;
    Log::sync().notice(QStringLiteral("剪贴板共享拒绝了来自 %1 的连接：%2").arg(hostForLog(m_host), why));
    // The refusal goes out, then the connection closes whether or not it went.
    std::shared_ptr<SyncConnection> connection = m_connection;
    connection->sendPlaintextJSON(refusal(code, local),
                                  [connection](std::optional<SyncConnection::SendError>) { connection->close(); });
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    MainQueue::async([weak] {
        auto self = std::static_pointer_cast<Incoming>(weak.lock());
        if (!self || self->isCancelled()) return;
        if (auto ended = std::exchange(self->m_callbacks.ended, nullptr)) ended();
    });
}

void Incoming::endOnMain(std::function<void(Incoming&)> handOff)
{
    if (m_over.exchange(true)) return;
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    MainQueue::async([weak, handOff = std::move(handOff)] {
        auto self = std::static_pointer_cast<Incoming>(weak.lock());
        if (!self || self->isCancelled()) return;
        handOff(*self);
        if (self->m_connection) self->m_connection->close();
        if (auto ended = std::exchange(self->m_callbacks.ended, nullptr)) ended();
    });
}

void Incoming::handOffAuthenticated()
{
    endOnMain([](Incoming& self) {
        if (!self.m_callbacks.authenticated) return;
        self.m_callbacks.authenticated({self.m_hello.mode, self.m_hello, std::exchange(self.m_connection, nullptr)});
    });
}

}  // namespace SyncHandshake

// ---- dialling side

namespace SyncHandshake {

Outgoing::Outgoing(SyncNetQueue& queue, SyncEndpoint endpoint, HandshakeMode mode, double timeoutSeconds, LocalSide local,
                   std::function<void(Result)> done)
    : SyncFlow(queue), m_endpoint(std::move(endpoint)), m_mode(mode), m_timeoutSeconds(timeoutSeconds), m_local(std::move(local)),
      m_connection(SyncConnection::connect(m_endpoint, queue)), m_done(std::move(done))
{
}

Outgoing::~Outgoing()
{
    if (m_connection) m_connection->close();
}

void Outgoing::run()
{
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    queue().async([weak] {
        auto self = std::static_pointer_cast<Outgoing>(weak.lock());
        if (!self || self->isCancelled()) return;
        self->m_connection->startAndWaitReady(
            self->m_timeoutSeconds, self->wait<std::optional<ConnectionError>>(
                                        std::nullopt, [raw = self.get()](std::optional<std::optional<ConnectionError>> ready) {
                                            if (!ready) return;
                                            if (*ready) {
                                                raw->fail(**ready);
                                                return;
                                            }
                                            raw->sendHello();
                                        }));
    });
}

void Outgoing::sendHello()
{
    auto keyPair = X25519KeyPair::generate();
    auto nonce = VoskSyncCrypto::randomBytes(handshakeNonceBytes);
    if (!keyPair || !nonce) {
        fail(QStringLiteral("no key could be made"));
        return;
    }
    SyncHelloMessage hello;
    hello.mode = m_mode;
    hello.groupId = VoskSyncCrypto::groupID(m_local.groupKey);
    hello.deviceId = m_local.deviceID;
    hello.deviceName = m_local.deviceName;
    hello.platform = m_local.platform;
    hello.ephPub = QString::fromLatin1(keyPair->rawPublicKey().toBase64());
    hello.nonce = QString::fromLatin1(nonce->toBase64());
    hello.listenPort = m_local.listenPort;
    auto shared = std::make_shared<X25519KeyPair>(std::move(*keyPair));
    m_connection->sendPlaintextJSON(
        hello, wait<std::optional<SyncConnection::SendError>>(
                   std::nullopt, [this, shared, nonce = *nonce](std::optional<std::optional<SyncConnection::SendError>> sent) {
                       if (!sent) return;
                       if (*sent) {
                           fail(dialErrorOfSend(**sent));
                           return;
                       }
                       readAck(shared, nonce);
                   }));
}

void Outgoing::readAck(std::shared_ptr<X25519KeyPair> keyPair, QByteArray clientNonce)
{
    m_connection->receiveRawPacket(
        false, replySeconds,
        wait<Received>(
            seconds(replySeconds),
            [this, keyPair, clientNonce](std::optional<Received> packet) {
                if (!packet) {
                    fail(ConnectionError::makeTimeout());
                    return;
                }
                if (!packet->ok()) {
                    fail(packet->error());
                    return;
                }
                auto decoded = SyncJson::decode<SyncHelloAckMessage>(packet->value());
                if (!decoded) {
                    fail(QStringLiteral("undecodable hello_ack (%1)").arg(QString::fromStdString(decoded.error().reason)));
                    return;
                }
                const SyncHelloAckMessage& ack = decoded.value();
                const auto serverPub = ack.ephPub ? SyncJson::base64Bytes(*ack.ephPub) : std::nullopt;
                const auto serverNonce = ack.nonce ? SyncJson::base64Bytes(*ack.nonce) : std::nullopt;
                const auto proof = ack.proof ? SyncJson::base64Bytes(*ack.proof) : std::nullopt;
                if (!ack.accepted || ack.deviceId == m_local.deviceID || !serverPub || !serverNonce || !proof) {
                    fail(ConnectionError::makeRejected(ack.error.value_or(QStringLiteral("rejected"))));
                    return;
                }
                auto secret = VoskSyncCrypto::sharedSecret(*keyPair, *serverPub);
                if (!secret) {
                    fail(describeCrypto(secret.error()));
                    return;
                }
                auto keys = VoskSyncCrypto::deriveSyncSession(m_mode, m_local.groupKey, clientNonce, *serverNonce,
                                                              keyPair->rawPublicKey(), *serverPub, m_local.deviceID, ack.deviceId,
                                                              secret.value());
                QByteArray sharedBytes = secret.value();
                wipeSecret(sharedBytes);
                if (!keys) {
                    fail(QStringLiteral("session keys could not be derived"));
                    return;
                }
                if (!VoskSyncCrypto::constantTimeEquals(*proof, keys.value().serverProof)) {
                    fail(ConnectionError::makeAuthenticationFailed());
                    return;
                }
                if (m_connection->activateCipher(keys.value().c2sKey, keys.value().s2cKey)) {
                    fail(QStringLiteral("cipher could not be activated"));
                    return;
                }
                AuthFinishMessage finish;
                finish.proof = QString::fromLatin1(keys.value().clientProof.toBase64());
                m_connection->sendEncryptedJSON(
                    finish, wait<std::optional<SyncConnection::SendError>>(
                                std::nullopt, [this, ack](std::optional<std::optional<SyncConnection::SendError>> sent) {
                                    if (!sent) return;
                                    if (*sent) {
                                        fail(dialErrorOfSend(**sent));
                                        return;
                                    }
                                    readAuthOk(ack);
                                }));
            }),
        SyncConnection::handshakePacketLimit);
}

void Outgoing::readAuthOk(SyncHelloAckMessage ack)
{
    m_connection->receiveRawPacket(true, replySeconds,
                                   wait<Received>(seconds(replySeconds), [this, ack](std::optional<Received> packet) {
                                       if (!packet) {
                                           fail(ConnectionError::makeTimeout());
                                           return;
                                       }
                                       if (!packet->ok()) {
                                           fail(packet->error());
                                           return;
                                       }
                                       auto frame = SyncFrame::decode(packet->value());
                                       if (!frame) {
                                           fail(QStringLiteral("undecodable frame"));
                                           return;
                                       }
                                       const auto* json = std::get_if<SyncFrame::json>(&frame.value().value);
                                       auto ok = json ? SyncJson::decode<AuthOkMessage>(json->bytes).toOptional() : std::nullopt;
                                       if (!ok || ok->type != QLatin1String("auth_ok")) {
                                           fail(ConnectionError::makeAuthenticationFailed());
                                           return;
                                       }
                                       finish(Success{m_connection, ack, ok->peers});
                                   }));
}

void Outgoing::fail(DialError error)
{
    if (m_connection) m_connection->close();
    finish(std::move(error));
}

void Outgoing::finish(Result result)
{
    std::weak_ptr<SyncFlow> weak = weak_from_this();
    const bool success = std::holds_alternative<Success>(result);
    // The answer travels without the connection; the main thread takes it from the flow.
    if (success) std::get<Success>(result).connection.reset();
    MainQueue::async([weak, result = std::move(result), success]() mutable {
        auto self = std::static_pointer_cast<Outgoing>(weak.lock());
        if (!self || self->isCancelled() || self->m_answered.exchange(true)) return;
        if (success) std::get<Success>(result).connection = std::exchange(self->m_connection, nullptr);
        if (auto done = std::exchange(self->m_done, nullptr)) done(std::move(result));
    });
}

void Outgoing::abandon()
{
    cancel();
    if (m_connection) m_connection->close();
    if (m_answered.exchange(true)) return;
    if (auto done = std::exchange(m_done, nullptr)) done(DialError{ConnectionError::makeClosed()});
}

}  // namespace SyncHandshake
