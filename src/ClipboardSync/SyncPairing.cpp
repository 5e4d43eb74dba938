// Pairing: the window in which this device takes requests, answering a request with the code both
// screens show and the user's decision, and pairing outward with a device of another group.

#include "ClipboardSync/SyncPairing.h"

#include "Base/SerialQueue.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "Shared/Localization.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int pairingKeyBytes = 32;
constexpr int pairingNonceBytes = 16;
constexpr int pairingGroupKeyBytes = 32;
// The longest window the interface can open; longer ones are cut to it.
constexpr double longestPairingWindowSeconds = 7.0 * 24 * 3600;

using PairingReceived = SyncExpected<QByteArray, SyncConnection::ConnectionError>;

// The text for a refusing answer to a pairing hello.
QString pairingRefusalText(const std::optional<QString>& code)
{
    const QString error = code.value_or(QString());
    if (error == QLatin1String("pairing_closed")) return L("对方已关闭新设备配对，请在对方的高级设置中开启后再试");
    if (error == QLatin1String("pairing_rate_limited")) return L("配对请求太频繁，请稍等几秒再试");
    if (error == QLatin1String("pairing_busy")) return L("对方正在处理另一个配对请求，请稍后再试");
    return L("对方拒绝了配对请求");
}

}  // namespace

// One pairing outward, from the dial to the answer.
struct SyncPairing::Outgoing {
    SyncEndpoint endpoint;
    std::shared_ptr<SyncConnection> connection;
    std::shared_ptr<X25519KeyPair> keyPair;
    QByteArray clientNonce;
    SyncHelloAckMessage ack;
    std::optional<QUuid> sessionID;  // once published
    std::function<void(std::optional<TransferError>)> done;
};

SyncPairing::SyncPairing(Scheduler& scheduler, SyncNetQueue& queue, Owner& owner,
                         Published<std::optional<ActivePairingSession>>& activePairing,
                         Published<std::optional<WallTime>>& windowUntil)
    : m_scheduler(scheduler), m_queue(queue), m_owner(owner), m_activePairing(activePairing), m_windowUntil(windowUntil),
      m_self(std::make_shared<SyncPairing*>(this))
{
}

SyncPairing::~SyncPairing()
{
    m_self.reset();
    if (m_pending && m_pending->connection) m_pending->connection->close();
    // The request shown ends here: its wait lets go of the connection now, while the network queue
    // still runs, and not when the wait's last news reaches the main thread after the queue is gone.
    if (m_pending && m_pending->cancel) m_pending->cancel();
    m_pending.reset();
    if (m_windowTimer) m_scheduler.cancel(*m_windowTimer);
}

// ---- the window

void SyncPairing::openWindow(double durationSeconds)
{
    if (!m_owner.sharingRunning()) return;
    // The user expects a request now: the next one may come to the front again.
    m_requestBroughtForward = false;
    if (m_windowTimer) m_scheduler.cancel(*m_windowTimer);
    m_windowTimer.reset();
    const double duration = std::isnan(durationSeconds) ? 0.0 : std::clamp(durationSeconds, 0.0, longestPairingWindowSeconds);
    m_windowUntil = m_scheduler.wallNow() + std::chrono::duration_cast<WallTime::duration>(seconds(duration));
    m_owner.pairingWindowChanged(true);
    const std::uint64_t generation = ++m_windowGeneration;
    std::weak_ptr<SyncPairing*> weak = m_self;
    m_windowTimer = m_scheduler.schedule(seconds(std::max(duration, 1.0)), MainQueue::onMainThread([weak, generation] {
                                             auto self = weak.lock();
                                             // A window opened again since has a timer of its own.
                                             if (!self || (*self)->m_windowGeneration != generation) return;
                                             (*self)->m_windowTimer.reset();
                                             (*self)->closeWindow();
                                         }));
}

void SyncPairing::closeWindow()
{
    ++m_windowGeneration;
    if (m_windowTimer) m_scheduler.cancel(*m_windowTimer);
    m_windowTimer.reset();
    if (!m_windowUntil.value()) return;
    m_windowUntil = std::nullopt;
    m_owner.pairingWindowChanged(false);
}

bool SyncPairing::windowOpen() const
{
    const auto& until = m_windowUntil.value();
    return until && *until > m_scheduler.wallNow();
}

void SyncPairing::cancelActive()
{
    if (m_pending) {
        Pending pending = std::move(*m_pending);
        m_pending.reset();
        if (pending.cancel) pending.cancel();
        if (pending.connection) pending.connection->close();
    }
    m_activePairing = std::nullopt;
}

bool SyncPairing::approve(const QUuid& pairingID)
{
    if (!m_pending || m_pending->id != pairingID || !m_pending->approve) return false;
    // A copy: deciding clears the pending pairing.
    const std::function<void()> action = m_pending->approve;
    m_requestBroughtForward = false;
    action();
    return true;
}

bool SyncPairing::reject(const QUuid& pairingID, const QString& reason)
{
    if (!m_pending || m_pending->id != pairingID || !m_pending->reject) return false;
    const std::function<void(QString)> action = m_pending->reject;
    m_requestBroughtForward = false;
    action(reason);
    return true;
}

// ---- answering a request

void SyncPairing::handleIncoming(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection)
{
    if (!connection) return;
    const bool accepting = m_owner.pairingRequestsAllowed() || windowOpen();
    if (!accepting || m_activePairing.value()) {
        refuse(connection, accepting ? QStringLiteral("pairing_busy") : QStringLiteral("pairing_closed"));
        return;
    }
    // Limited by the device ID the request names and by the address it comes from: a requester
    // chooses a new ID at will, not a new address.
    const std::optional<QString> remoteHost = connection->remoteHost();
    QStringList keys;
    if (!hello.hello.deviceId.isEmpty()) keys.append(QStringLiteral("device ") + hello.hello.deviceId);
    if (remoteHost) keys.append(QStringLiteral("host ") + *remoteHost);
    if (keys.isEmpty()) keys.append(QStringLiteral("unknown"));
    const WallTime now = m_scheduler.wallNow();
    for (const QString& key : keys) {
        if (auto last = m_lastAttempt.find(key); last != m_lastAttempt.end() && now - last->second < seconds(rateLimitSeconds)) {
            refuse(connection, QStringLiteral("pairing_rate_limited"));
            return;
        }
    }
    std::erase_if(m_lastAttempt, [&](const auto& entry) { return now - entry.second >= seconds(attemptMemorySeconds); });
    for (const QString& key : keys) m_lastAttempt[key] = now;
    answer(std::move(hello), std::move(connection));
}

void SyncPairing::refuse(const std::shared_ptr<SyncConnection>& connection, const QString& code)
{
    std::shared_ptr<SyncConnection> held = connection;
    held->sendPlaintextJSON(SyncHandshake::refusal(code, m_owner.pairingLocalSide()),
                            [held](std::optional<SyncConnection::SendError>) { held->close(); });
}

void SyncPairing::answer(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection)
{
    const QString peerID = hello.hello.deviceId;
    std::optional<X25519KeyPair> keyPair = X25519KeyPair::generate();
    const std::optional<QByteArray> serverNonce = VoskSyncCrypto::randomBytes(pairingNonceBytes);
    if (!keyPair || !serverNonce) {
        endFailedIncoming(peerID, connection);
        return;
    }
    auto secret = VoskSyncCrypto::sharedSecret(*keyPair, hello.ephPub);
    if (!secret) {
        endFailedIncoming(peerID, connection);
        return;
    }
    const QByteArray serverPub = keyPair->rawPublicKey();
    QByteArray sharedBytes = secret.value();
    auto keys = VoskSyncCrypto::derivePairingSession(hello.nonce, *serverNonce, hello.ephPub, serverPub, peerID,
                                                     m_owner.pairingIdentity().deviceID, sharedBytes);
    wipeSecret(sharedBytes);
    if (!keys) {
        endFailedIncoming(peerID, connection);
        return;
    }
    SyncHelloAckMessage ack = SyncHandshake::refusal(QString(), m_owner.pairingLocalSide());
    ack.accepted = true;
    ack.error = std::nullopt;
    ack.ephPub = QString::fromLatin1(serverPub.toBase64());
    ack.nonce = QString::fromLatin1(serverNonce->toBase64());
    std::weak_ptr<SyncPairing*> weak = m_self;
    connection->sendPlaintextJSON(ack,
                                  [weak, hello, connection, keys = keys.value()](std::optional<SyncConnection::SendError> error) {
                                      const bool sent = !error;
                                      MainQueue::async([weak, hello, connection, keys, sent] {
                                          auto self = weak.lock();
                                          if (!self) {
                                              connection->close();
                                              return;
                                          }
                                          if (!sent) {
                                              (*self)->endFailedIncoming(hello.hello.deviceId, connection);
                                              return;
                                          }
                                          (*self)->answerSent(hello, connection, keys);
                                      });
                                  });
}

void SyncPairing::answerSent(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection,
                             VoskSyncCrypto::PairingSessionKeys keys)
{
    // A service stopped meanwhile shows no request.
    if (!m_owner.sharingRunning() || connection->activateCipher(keys.s2cKey, keys.c2sKey)) {
        endFailedIncoming(hello.hello.deviceId, connection);
        return;
    }
    const QUuid sessionID = QUuid::createUuid();
    ActivePairingSession session;
    session.id = sessionID;
    session.direction = ActivePairingSession::Direction::incoming;
    session.peerDeviceID = hello.hello.deviceId;
    session.peerDeviceName = hello.hello.deviceName;
    session.peerPlatform = hello.hello.platform;
    session.sasCode = keys.code;
    session.expiresAt = m_scheduler.wallNow() + std::chrono::duration_cast<WallTime::duration>(seconds(decisionSeconds));
    m_activePairing = session;
    // Shown in the settings every time, brought to the front once: a request that ends unanswered
    // (the requester hangs up or goes quiet) lets no later one take the focus again until the user
    // answers one or opens the pairing window.
    if (!m_requestBroughtForward && m_owner.bringPairingRequestForward()) m_requestBroughtForward = true;
    std::weak_ptr<SyncPairing*> weak = m_self;
    waitForDecision(sessionID, connection, [weak, hello, connection, sessionID](Decision decision) {
        if (auto self = weak.lock())
            (*self)->finishIncoming(hello, connection, sessionID, decision);
        else
            connection->close();
    });
}

void SyncPairing::waitForDecision(const QUuid& sessionID, std::shared_ptr<SyncConnection> connection,
                                  std::function<void(Decision)> decided)
{
    // Shared by the actions, the watch and the timer; only the main thread touches it.
    struct Wait {
        bool decided = false;
        std::optional<Scheduler::TimerId> timer;
        std::function<void(Decision)> resume;
    };
    auto wait = std::make_shared<Wait>();
    wait->resume = std::move(decided);
    Scheduler* scheduler = &m_scheduler;
    auto decide = [wait, scheduler](Decision decision) {
        if (wait->decided) return;
        wait->decided = true;
        if (wait->timer) scheduler->cancel(*wait->timer);
        wait->timer.reset();
        if (auto resume = std::exchange(wait->resume, nullptr)) resume(std::move(decision));
    };
    Pending pending;
    pending.id = sessionID;
    pending.connection = connection;
    pending.approve = [decide] { decide({Decision::approved, {}}); };
    pending.reject = [decide](QString reason) { decide({Decision::rejected, std::move(reason)}); };
    pending.cancel = [decide] { decide({Decision::cancelled, {}}); };
    m_pending = std::move(pending);
    // Anything from the initiator (its pair_cancel), its hang-up or its silence ends the wait.
    connection->receiveRawPacket(
        true, decisionSeconds, [decide](PairingReceived) { MainQueue::async([decide] {
                                                               decide({Decision::cancelled, {}});
                                                           }); },
        SyncConnection::handshakePacketLimit);
    wait->timer = m_scheduler.schedule(seconds(decisionSeconds), MainQueue::onMainThread([decide] {
                                           decide({Decision::rejected, QStringLiteral("timeout")});
                                       }));
}

void SyncPairing::finishIncoming(const SyncHandshake::CheckedHello& hello, const std::shared_ptr<SyncConnection>& connection,
                                 const QUuid& sessionID, const Decision& decision)
{
    if (m_activePairing.value() && m_activePairing.value()->id == sessionID) m_activePairing = std::nullopt;
    if (m_pending && m_pending->id == sessionID) m_pending.reset();
    std::shared_ptr<SyncConnection> held = connection;
    switch (decision.kind) {
    case Decision::approved: {
        const QString peerID = hello.hello.deviceId;
        if (m_owner.pairingIdentity().revokedDeviceIDs.contains(peerID)) {
            m_owner.pairingIdentity().revokedDeviceIDs.removeAll(peerID);
            m_owner.saveIdentity();
        }
        const std::optional<QString> remoteHost = connection->remoteHost();
        PairGrantMessage grant;
        grant.groupKey = QString::fromLatin1(m_owner.pairingIdentity().groupKey.toBase64());
        grant.peers = m_owner.peerHintsIncludingSelf(remoteHost);
        held->sendEncryptedJSON(grant, [held](std::optional<SyncConnection::SendError>) { held->close(); });
        recordPairedPeer(hello.hello, remoteHost);
        return;
    }
    case Decision::rejected: {
        PairRejectMessage message;
        message.reason = decision.reason;
        held->sendEncryptedJSON(message, [held](std::optional<SyncConnection::SendError>) { held->close(); });
        return;
    }
    case Decision::cancelled: held->close(); return;
    }
}

void SyncPairing::endFailedIncoming(const QString& peerDeviceID, const std::shared_ptr<SyncConnection>& connection)
{
    // Only this request's state: it was never published, and a pairing shown meanwhile stays.
    if (m_activePairing.value() && m_activePairing.value()->peerDeviceID == peerDeviceID) {
        const QUuid shown = m_activePairing.value()->id;
        m_activePairing = std::nullopt;
        if (m_pending && m_pending->id == shown) m_pending.reset();
    }
    connection->close();
}

void SyncPairing::recordPairedPeer(const SyncHelloMessage& hello, const std::optional<QString>& remoteHost)
{
    if (!remoteHost || hello.listenPort == 0) return;
    const WallTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(m_scheduler.wallNow());
    auto& peers = m_owner.pairingIdentity().knownPeers;
    auto known = std::find_if(peers.begin(), peers.end(), [&](const KnownSyncPeer& p) { return p.deviceID == hello.deviceId; });
    KnownSyncPeer peer;
    peer.deviceID = hello.deviceId;
    peer.deviceName = hello.deviceName;
    peer.platform = hello.platform;
    if (!remoteHost->isEmpty())
        peer.lastHost = *remoteHost;
    else if (known != peers.end())
        peer.lastHost = known->lastHost;
    peer.lastPort = hello.listenPort;
    peer.lastSeen = now;
    if (known != peers.end())
        *known = std::move(peer);
    else
        peers.push_back(std::move(peer));
    m_owner.saveIdentityAndPublishKnownPeers();
}

// ---- pairing outward

void SyncPairing::initiate(const SyncEndpoint& endpoint, std::function<void(std::optional<TransferError>)> done)
{
    std::optional<TransferError> refused;
    if (!m_owner.sharingRunning())
        refused = TransferError::makeSyncDisabled();
    else if (m_activePairing.value())
        refused = TransferError::makeRemoteError(L("已有正在进行的配对请求"));
    if (refused) {
        MainQueue::async([done = std::move(done), refused] {
            if (done) done(refused);
        });
        return;
    }
    auto pairing = std::make_shared<Outgoing>();
    pairing->endpoint = endpoint;
    pairing->done = std::move(done);
    pairing->connection = SyncConnection::connect(endpoint, m_queue);
    std::weak_ptr<SyncPairing*> weak = m_self;
    pairing->connection->startAndWaitReady(replySeconds, [weak, pairing](std::optional<SyncConnection::ConnectionError> error) {
        MainQueue::async([weak, pairing, error] {
            auto self = weak.lock();
            if (!self) {
                pairing->connection->close();
                return;
            }
            if (error)
                (*self)->finishOutgoing(pairing,
                                        TransferError::makeIOFailed(describeSyncConnectionError(*error, pairing->endpoint)));
            else
                (*self)->outgoingReady(pairing);
        });
    });
}

void SyncPairing::outgoingReady(std::shared_ptr<Outgoing> pairing)
{
    std::optional<X25519KeyPair> keyPair = X25519KeyPair::generate();
    const std::optional<QByteArray> nonce = VoskSyncCrypto::randomBytes(pairingNonceBytes);
    if (!keyPair || !nonce) {
        finishOutgoing(pairing, TransferError::makeIOFailed(L("配对未完成")));
        return;
    }
    pairing->keyPair = std::make_shared<X25519KeyPair>(std::move(*keyPair));
    pairing->clientNonce = *nonce;
    SyncHelloMessage hello;
    hello.mode = HandshakeMode::pair;
    const SyncHandshake::LocalSide local = m_owner.pairingLocalSide();
    hello.deviceId = local.deviceID;
    hello.deviceName = local.deviceName;
    hello.platform = local.platform;
    hello.ephPub = QString::fromLatin1(pairing->keyPair->rawPublicKey().toBase64());
    hello.nonce = QString::fromLatin1(nonce->toBase64());
    hello.listenPort = local.listenPort;
    std::weak_ptr<SyncPairing*> weak = m_self;
    auto answered = [weak, pairing](PairingReceived packet) {
        MainQueue::async([weak, pairing, packet = std::move(packet)]() mutable {
            auto self = weak.lock();
            if (!self) {
                pairing->connection->close();
                return;
            }
            (*self)->outgoingAnswered(pairing, std::move(packet));
        });
    };
    pairing->connection->sendPlaintextJSON(hello, [pairing, answered](std::optional<SyncConnection::SendError> error) {
        if (error) {
            const auto* connectionError = std::get_if<SyncConnection::ConnectionError>(&*error);
            answered(connectionError ? *connectionError : SyncConnection::ConnectionError::makeClosed());
            return;
        }
        pairing->connection->receiveRawPacket(false, replySeconds, answered, SyncConnection::handshakePacketLimit);
    });
}

void SyncPairing::outgoingAnswered(std::shared_ptr<Outgoing> pairing, PairingReceived packet)
{
    if (!packet.ok()) {
        finishOutgoing(pairing, TransferError::makeIOFailed(describeSyncConnectionError(packet.error(), pairing->endpoint)));
        return;
    }
    auto decoded = SyncJson::decode<SyncHelloAckMessage>(packet.value());
    if (!decoded) {
        finishOutgoing(pairing, TransferError::makeRemoteError(L("配对响应无效")));
        return;
    }
    pairing->ack = decoded.value();
    const SyncHelloAckMessage& ack = pairing->ack;
    const auto serverPub = ack.ephPub ? SyncJson::base64Bytes(*ack.ephPub) : std::nullopt;
    const auto serverNonce = ack.nonce ? SyncJson::base64Bytes(*ack.nonce) : std::nullopt;
    if (!ack.accepted || !serverPub || serverPub->size() != pairingKeyBytes || !serverNonce
        || serverNonce->size() != pairingNonceBytes) {
        finishOutgoing(pairing, TransferError::makeRemoteError(pairingRefusalText(ack.accepted ? std::nullopt : ack.error)));
        return;
    }
    auto secret = VoskSyncCrypto::sharedSecret(*pairing->keyPair, *serverPub);
    if (!secret) {
        finishOutgoing(pairing, TransferError::makeIOFailed(L("配对未完成")));
        return;
    }
    QByteArray sharedBytes = secret.value();
    auto keys = VoskSyncCrypto::derivePairingSession(pairing->clientNonce, *serverNonce, pairing->keyPair->rawPublicKey(),
                                                     *serverPub, m_owner.pairingIdentity().deviceID, ack.deviceId, sharedBytes);
    wipeSecret(sharedBytes);
    pairing->keyPair.reset();
    if (!keys || pairing->connection->activateCipher(keys.value().c2sKey, keys.value().s2cKey)) {
        finishOutgoing(pairing, TransferError::makeIOFailed(L("配对未完成")));
        return;
    }
    const QUuid sessionID = QUuid::createUuid();
    pairing->sessionID = sessionID;
    ActivePairingSession session;
    session.id = sessionID;
    session.direction = ActivePairingSession::Direction::outgoing;
    session.peerDeviceID = ack.deviceId;
    session.peerDeviceName = ack.deviceName;
    session.peerPlatform = ack.platform;
    session.sasCode = keys.value().code;
    session.expiresAt = m_scheduler.wallNow() + std::chrono::duration_cast<WallTime::duration>(seconds(decisionSeconds));
    m_activePairing = session;
    Pending pending;
    pending.id = sessionID;
    pending.connection = pairing->connection;
    // Cancelling here tells the other device, then hangs up.
    pending.cancel = [connection = pairing->connection] {
        connection->sendEncryptedJSON(PairCancelMessage{},
                                      [connection](std::optional<SyncConnection::SendError>) { connection->close(); });
    };
    m_pending = std::move(pending);
    std::weak_ptr<SyncPairing*> weak = m_self;
    pairing->connection->receiveRawPacket(
        true, decisionSeconds,
        [weak, pairing](PairingReceived reply) {
            MainQueue::async([weak, pairing, reply = std::move(reply)]() mutable {
                auto self = weak.lock();
                if (!self) {
                    pairing->connection->close();
                    return;
                }
                (*self)->outgoingReplied(pairing, std::move(reply));
            });
        },
        SyncConnection::handshakePacketLimit);
}

void SyncPairing::outgoingReplied(std::shared_ptr<Outgoing> pairing, PairingReceived packet)
{
    if (!packet.ok()) {
        finishOutgoing(pairing, TransferError::makeIOFailed(describeSyncConnectionError(packet.error(), pairing->endpoint)));
        return;
    }
    const auto frame = SyncFrame::decode(packet.value());
    const auto* json = frame ? std::get_if<SyncFrame::json>(&frame.value().value) : nullptr;
    const auto envelope = json ? SyncControlEnvelope::route(json->bytes).toOptional() : std::nullopt;
    if (!envelope) {
        finishOutgoing(pairing, TransferError::makeRemoteError(L("配对响应无效")));
        return;
    }
    if (envelope->is(PairRejectMessage::typeName)) {
        finishOutgoing(pairing, TransferError::makeRemoteError(L("对方未同意本次配对")));
        return;
    }
    const auto grant = envelope->is(PairGrantMessage::typeName) ? SyncJson::decode<PairGrantMessage>(json->bytes).toOptional()
                                                                : std::nullopt;
    const auto groupKey = grant ? SyncJson::base64Bytes(grant->groupKey) : std::nullopt;
    if (!groupKey || groupKey->size() != pairingGroupKeyBytes) {
        finishOutgoing(pairing, TransferError::makeRemoteError(L("配对未完成")));
        return;
    }
    const SyncHelloAckMessage& ack = pairing->ack;
    std::vector<PeerHint> hints;
    hints.push_back(
        {ack.deviceId, ack.deviceName, ack.platform, pairing->endpoint.host, ack.listenPort.value_or(pairing->endpoint.port)});
    hints.insert(hints.end(), grant->peers.begin(), grant->peers.end());
    m_owner.adoptGroupKey(*groupKey, {}, hints);
    finishOutgoing(pairing, std::nullopt);
}

void SyncPairing::finishOutgoing(const std::shared_ptr<Outgoing>& pairing, std::optional<TransferError> failure)
{
    if (pairing->sessionID) {
        if (m_activePairing.value() && m_activePairing.value()->id == *pairing->sessionID) m_activePairing = std::nullopt;
        if (m_pending && m_pending->id == *pairing->sessionID) m_pending.reset();
    }
    pairing->connection->close();
    if (auto done = std::exchange(pairing->done, nullptr)) done(std::move(failure));
}
