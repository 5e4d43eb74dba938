// Pairing: the window in which this device takes requests, answering a request with the code both
// screens show and the user's decision, and pairing outward with a device of another group.

#include "ClipboardSync/LiveClipboardSyncService.h"

#include "Base/SerialQueue.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncCrypto.h"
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

// Runs `step` on the main thread when the scheduler's timer fires, wherever it fires.
std::function<void()> onMainThread(std::function<void()> step)
{
    return [step = std::move(step)] {
        if (MainQueue::isCurrent())
            step();
        else
            MainQueue::async(step);
    };
}

}  // namespace

// One pairing outward, from the dial to the answer.
struct LiveClipboardSyncService::OutgoingPairing {
    SyncEndpoint endpoint;
    std::shared_ptr<SyncConnection> connection;
    std::shared_ptr<X25519KeyPair> keyPair;
    QByteArray clientNonce;
    SyncHelloAckMessage ack;
    std::optional<QUuid> sessionID;  // once published
    std::function<void(std::optional<TransferError>)> done;
};

// ---- the window

void LiveClipboardSyncService::openPairingWindow(double durationSeconds)
{
    if (!isRunning.value()) return;
    // The user expects a request now: the next one may come to the front again.
    m_requestBroughtForward = false;
    if (m_pairingWindowTimer) m_scheduler.cancel(*m_pairingWindowTimer);
    m_pairingWindowTimer.reset();
    const double duration = std::isnan(durationSeconds) ? 0.0 : std::clamp(durationSeconds, 0.0, longestPairingWindowSeconds);
    pairingWindowUntil = m_scheduler.wallNow() + std::chrono::duration_cast<WallTime::duration>(seconds(duration));
    updateBonjourService();
    if (m_discovery) {
        m_discovery->setHighFrequency(true);
        m_discovery->triggerBroadcast();
    }
    const std::uint64_t generation = ++m_pairingWindowGeneration;
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    m_pairingWindowTimer = m_scheduler.schedule(seconds(std::max(duration, 1.0)), onMainThread([weak, generation] {
                                                    auto self = weak.lock();
                                                    // A window opened again since has a timer of its own.
                                                    if (!self || (*self)->m_pairingWindowGeneration != generation) return;
                                                    (*self)->m_pairingWindowTimer.reset();
                                                    (*self)->closePairingWindow();
                                                }));
}

void LiveClipboardSyncService::closePairingWindow()
{
    ++m_pairingWindowGeneration;
    if (m_pairingWindowTimer) m_scheduler.cancel(*m_pairingWindowTimer);
    m_pairingWindowTimer.reset();
    if (!pairingWindowUntil.value()) return;
    pairingWindowUntil = std::nullopt;
    updateBonjourService();
    if (m_discovery) {
        m_discovery->setHighFrequency(false);
        m_discovery->triggerBroadcast();
    }
}

void LiveClipboardSyncService::cancelActivePairing()
{
    if (m_pendingPairing) {
        PendingPairingContinuation pending = std::move(*m_pendingPairing);
        m_pendingPairing.reset();
        if (pending.cancel) pending.cancel();
        if (pending.connection) pending.connection->close();
    }
    activePairing = std::nullopt;
}

bool LiveClipboardSyncService::approve(const QUuid& pairingID)
{
    if (!m_pendingPairing || m_pendingPairing->id != pairingID || !m_pendingPairing->approve) return false;
    // A copy: deciding clears the pending pairing.
    const std::function<void()> action = m_pendingPairing->approve;
    m_requestBroughtForward = false;
    action();
    return true;
}

bool LiveClipboardSyncService::reject(const QUuid& pairingID, const QString& reason)
{
    if (!m_pendingPairing || m_pendingPairing->id != pairingID || !m_pendingPairing->reject) return false;
    const std::function<void(QString)> action = m_pendingPairing->reject;
    m_requestBroughtForward = false;
    action(reason);
    return true;
}

// ---- answering a request

void LiveClipboardSyncService::handleIncomingPairing(SyncHandshake::CheckedHello hello,
                                                     std::shared_ptr<SyncConnection> connection)
{
    if (!connection) return;
    const bool accepting = m_config.allowPairingRequests || isPairingWindowOpen();
    if (!accepting || activePairing.value()) {
        refusePairing(connection, accepting ? QStringLiteral("pairing_busy") : QStringLiteral("pairing_closed"));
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
        if (auto last = m_lastPairingAttempt.find(key);
            last != m_lastPairingAttempt.end() && now - last->second < seconds(pairingRateLimitSeconds)) {
            refusePairing(connection, QStringLiteral("pairing_rate_limited"));
            return;
        }
    }
    std::erase_if(m_lastPairingAttempt,
                  [&](const auto& entry) { return now - entry.second >= seconds(pairingAttemptMemorySeconds); });
    for (const QString& key : keys) m_lastPairingAttempt[key] = now;
    answerPairing(std::move(hello), std::move(connection));
}

void LiveClipboardSyncService::refusePairing(const std::shared_ptr<SyncConnection>& connection, const QString& code)
{
    std::shared_ptr<SyncConnection> held = connection;
    held->sendPlaintextJSON(SyncHandshake::refusal(code, *localSide()),
                            [held](std::optional<SyncConnection::SendError>) { held->close(); });
}

void LiveClipboardSyncService::answerPairing(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection)
{
    const QString peerID = hello.hello.deviceId;
    std::optional<X25519KeyPair> keyPair = X25519KeyPair::generate();
    const std::optional<QByteArray> serverNonce = VoskSyncCrypto::randomBytes(pairingNonceBytes);
    if (!keyPair || !serverNonce) {
        endFailedIncomingPairing(peerID, connection);
        return;
    }
    auto secret = VoskSyncCrypto::sharedSecret(*keyPair, hello.ephPub);
    if (!secret) {
        endFailedIncomingPairing(peerID, connection);
        return;
    }
    const QByteArray serverPub = keyPair->rawPublicKey();
    QByteArray sharedBytes = secret.value();
    auto keys = VoskSyncCrypto::derivePairingSession(hello.nonce, *serverNonce, hello.ephPub, serverPub, peerID,
                                                     m_identity.deviceID, sharedBytes);
    wipeSecret(sharedBytes);
    if (!keys) {
        endFailedIncomingPairing(peerID, connection);
        return;
    }
    SyncHelloAckMessage ack = SyncHandshake::refusal(QString(), *localSide());
    ack.accepted = true;
    ack.error = std::nullopt;
    ack.ephPub = QString::fromLatin1(serverPub.toBase64());
    ack.nonce = QString::fromLatin1(serverNonce->toBase64());
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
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
                                              (*self)->endFailedIncomingPairing(hello.hello.deviceId, connection);
                                              return;
                                          }
                                          (*self)->pairingAnswerSent(hello, connection, keys);
                                      });
                                  });
}

void LiveClipboardSyncService::pairingAnswerSent(SyncHandshake::CheckedHello hello, std::shared_ptr<SyncConnection> connection,
                                                 VoskSyncCrypto::PairingSessionKeys keys)
{
    // A service stopped meanwhile shows no request.
    if (!isRunning.value() || connection->activateCipher(keys.s2cKey, keys.c2sKey)) {
        endFailedIncomingPairing(hello.hello.deviceId, connection);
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
    session.expiresAt = m_scheduler.wallNow() + std::chrono::duration_cast<WallTime::duration>(seconds(pairingDecisionSeconds));
    activePairing = session;
    // Shown in the settings every time, brought to the front once: a request that ends unanswered
    // (the requester hangs up or goes quiet) lets no later one take the focus again until the user
    // answers one or opens the pairing window.
    if (onIncomingPairing && !m_requestBroughtForward) {
        m_requestBroughtForward = true;
        onIncomingPairing();
    }
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    waitForIncomingPairingDecision(sessionID, connection, [weak, hello, connection, sessionID](PairingDecision decision) {
        if (auto self = weak.lock())
            (*self)->finishIncomingPairing(hello, connection, sessionID, decision);
        else
            connection->close();
    });
}

void LiveClipboardSyncService::waitForIncomingPairingDecision(const QUuid& sessionID, std::shared_ptr<SyncConnection> connection,
                                                              std::function<void(PairingDecision)> decided)
{
    // Shared by the actions, the watch and the timer; only the main thread touches it.
    struct Wait {
        bool decided = false;
        std::optional<Scheduler::TimerId> timer;
        std::function<void(PairingDecision)> resume;
    };
    auto wait = std::make_shared<Wait>();
    wait->resume = std::move(decided);
    Scheduler* scheduler = &m_scheduler;
    auto decide = [wait, scheduler](PairingDecision decision) {
        if (wait->decided) return;
        wait->decided = true;
        if (wait->timer) scheduler->cancel(*wait->timer);
        wait->timer.reset();
        if (auto resume = std::exchange(wait->resume, nullptr)) resume(std::move(decision));
    };
    PendingPairingContinuation pending;
    pending.id = sessionID;
    pending.connection = connection;
    pending.approve = [decide] { decide({PairingDecision::approved, {}}); };
    pending.reject = [decide](QString reason) { decide({PairingDecision::rejected, std::move(reason)}); };
    pending.cancel = [decide] { decide({PairingDecision::cancelled, {}}); };
    m_pendingPairing = std::move(pending);
    // Anything from the initiator (its pair_cancel), its hang-up or its silence ends the wait.
    connection->receiveRawPacket(
        true, pairingDecisionSeconds,
        [decide](PairingReceived) { MainQueue::async([decide] {
                                        decide({PairingDecision::cancelled, {}});
                                    }); },
        SyncConnection::handshakePacketLimit);
    wait->timer = m_scheduler.schedule(seconds(pairingDecisionSeconds), onMainThread([decide] {
                                           decide({PairingDecision::rejected, QStringLiteral("timeout")});
                                       }));
}

void LiveClipboardSyncService::finishIncomingPairing(const SyncHandshake::CheckedHello& hello,
                                                     const std::shared_ptr<SyncConnection>& connection, const QUuid& sessionID,
                                                     const PairingDecision& decision)
{
    if (activePairing.value() && activePairing.value()->id == sessionID) activePairing = std::nullopt;
    if (m_pendingPairing && m_pendingPairing->id == sessionID) m_pendingPairing.reset();
    std::shared_ptr<SyncConnection> held = connection;
    switch (decision.kind) {
    case PairingDecision::approved: {
        const QString peerID = hello.hello.deviceId;
        if (m_identity.revokedDeviceIDs.contains(peerID)) {
            m_identity.revokedDeviceIDs.removeAll(peerID);
            m_identityStore->save(m_identity);
        }
        const std::optional<QString> remoteHost = connection->remoteHost();
        PairGrantMessage grant;
        grant.groupKey = QString::fromLatin1(m_identity.groupKey.toBase64());
        grant.peers = currentPeerHintsIncludingSelf(remoteHost);
        if (testing.grantSend) testing.grantSend();
        held->sendEncryptedJSON(grant, [held](std::optional<SyncConnection::SendError>) { held->close(); });
        recordPairedPeer(hello.hello, remoteHost);
        return;
    }
    case PairingDecision::rejected: {
        PairRejectMessage message;
        message.reason = decision.reason;
        held->sendEncryptedJSON(message, [held](std::optional<SyncConnection::SendError>) { held->close(); });
        return;
    }
    case PairingDecision::cancelled: held->close(); return;
    }
}

void LiveClipboardSyncService::endFailedIncomingPairing(const QString& peerDeviceID,
                                                        const std::shared_ptr<SyncConnection>& connection)
{
    // Only this request's state: it was never published, and a pairing shown meanwhile stays.
    if (activePairing.value() && activePairing.value()->peerDeviceID == peerDeviceID) {
        const QUuid shown = activePairing.value()->id;
        activePairing = std::nullopt;
        if (m_pendingPairing && m_pendingPairing->id == shown) m_pendingPairing.reset();
    }
    connection->close();
}

void LiveClipboardSyncService::recordPairedPeer(const SyncHelloMessage& hello, const std::optional<QString>& remoteHost)
{
    if (!remoteHost || hello.listenPort == 0) return;
    const WallTime now = std::chrono::time_point_cast<std::chrono::milliseconds>(m_scheduler.wallNow());
    auto& peers = m_identity.knownPeers;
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
    saveIdentityAndPublishKnownPeers();
}

// ---- pairing outward

void LiveClipboardSyncService::initiatePairing(const SyncEndpoint& endpoint,
                                               std::function<void(std::optional<TransferError>)> done)
{
    std::optional<TransferError> refused;
    if (!isRunning.value())
        refused = TransferError::makeSyncDisabled();
    else if (activePairing.value())
        refused = TransferError::makeRemoteError(L("已有正在进行的配对请求"));
    if (refused) {
        MainQueue::async([done = std::move(done), refused] {
            if (done) done(refused);
        });
        return;
    }
    auto pairing = std::make_shared<OutgoingPairing>();
    pairing->endpoint = endpoint;
    pairing->done = std::move(done);
    pairing->connection = SyncConnection::connect(endpoint, *m_netQueue);
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    pairing->connection->startAndWaitReady(pairingReplySeconds, [weak,
                                                                 pairing](std::optional<SyncConnection::ConnectionError> error) {
        MainQueue::async([weak, pairing, error] {
            auto self = weak.lock();
            if (!self) {
                pairing->connection->close();
                return;
            }
            if (error)
                (*self)->finishOutgoingPairing(pairing,
                                               TransferError::makeIOFailed(describeConnectionError(*error, pairing->endpoint)));
            else
                (*self)->outgoingPairingReady(pairing);
        });
    });
}

void LiveClipboardSyncService::outgoingPairingReady(std::shared_ptr<OutgoingPairing> pairing)
{
    std::optional<X25519KeyPair> keyPair = X25519KeyPair::generate();
    const std::optional<QByteArray> nonce = VoskSyncCrypto::randomBytes(pairingNonceBytes);
    if (!keyPair || !nonce) {
        finishOutgoingPairing(pairing, TransferError::makeIOFailed(L("配对未完成")));
        return;
    }
    pairing->keyPair = std::make_shared<X25519KeyPair>(std::move(*keyPair));
    pairing->clientNonce = *nonce;
    SyncHelloMessage hello;
    hello.mode = HandshakeMode::pair;
    hello.deviceId = m_identity.deviceID;
    hello.deviceName = effectiveDeviceName();
    hello.platform = m_localPlatform;
    hello.ephPub = QString::fromLatin1(pairing->keyPair->rawPublicKey().toBase64());
    hello.nonce = QString::fromLatin1(nonce->toBase64());
    hello.listenPort = listenPort.value();
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    auto answered = [weak, pairing](PairingReceived packet) {
        MainQueue::async([weak, pairing, packet = std::move(packet)]() mutable {
            auto self = weak.lock();
            if (!self) {
                pairing->connection->close();
                return;
            }
            (*self)->outgoingPairingAnswered(pairing, std::move(packet));
        });
    };
    pairing->connection->sendPlaintextJSON(hello, [pairing, answered](std::optional<SyncConnection::SendError> error) {
        if (error) {
            const auto* connectionError = std::get_if<SyncConnection::ConnectionError>(&*error);
            answered(connectionError ? *connectionError : SyncConnection::ConnectionError::makeClosed());
            return;
        }
        pairing->connection->receiveRawPacket(false, pairingReplySeconds, answered, SyncConnection::handshakePacketLimit);
    });
}

void LiveClipboardSyncService::outgoingPairingAnswered(std::shared_ptr<OutgoingPairing> pairing, PairingReceived packet)
{
    if (!packet.ok()) {
        finishOutgoingPairing(pairing, TransferError::makeIOFailed(describeConnectionError(packet.error(), pairing->endpoint)));
        return;
    }
    auto decoded = SyncJson::decode<SyncHelloAckMessage>(packet.value());
    if (!decoded) {
        finishOutgoingPairing(pairing, TransferError::makeRemoteError(L("配对响应无效")));
        return;
    }
    pairing->ack = decoded.value();
    const SyncHelloAckMessage& ack = pairing->ack;
    const auto serverPub = ack.ephPub ? SyncJson::base64Bytes(*ack.ephPub) : std::nullopt;
    const auto serverNonce = ack.nonce ? SyncJson::base64Bytes(*ack.nonce) : std::nullopt;
    if (!ack.accepted || !serverPub || serverPub->size() != pairingKeyBytes || !serverNonce
        || serverNonce->size() != pairingNonceBytes) {
        finishOutgoingPairing(pairing,
                              TransferError::makeRemoteError(pairingRefusalText(ack.accepted ? std::nullopt : ack.error)));
        return;
    }
    auto secret = VoskSyncCrypto::sharedSecret(*pairing->keyPair, *serverPub);
    if (!secret) {
        finishOutgoingPairing(pairing, TransferError::makeIOFailed(L("配对未完成")));
        return;
    }
    QByteArray sharedBytes = secret.value();
    auto keys = VoskSyncCrypto::derivePairingSession(pairing->clientNonce, *serverNonce, pairing->keyPair->rawPublicKey(),
                                                     *serverPub, m_identity.deviceID, ack.deviceId, sharedBytes);
    wipeSecret(sharedBytes);
    pairing->keyPair.reset();
    if (!keys || pairing->connection->activateCipher(keys.value().c2sKey, keys.value().s2cKey)) {
        finishOutgoingPairing(pairing, TransferError::makeIOFailed(L("配对未完成")));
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
    session.expiresAt = m_scheduler.wallNow() + std::chrono::duration_cast<WallTime::duration>(seconds(pairingDecisionSeconds));
    activePairing = session;
    PendingPairingContinuation pending;
    pending.id = sessionID;
    pending.connection = pairing->connection;
    // Cancelling here tells the other device, then hangs up.
    pending.cancel = [connection = pairing->connection] {
        connection->sendEncryptedJSON(PairCancelMessage{},
                                      [connection](std::optional<SyncConnection::SendError>) { connection->close(); });
    };
    m_pendingPairing = std::move(pending);
    std::weak_ptr<LiveClipboardSyncService*> weak = m_self;
    pairing->connection->receiveRawPacket(
        true, pairingDecisionSeconds,
        [weak, pairing](PairingReceived reply) {
            MainQueue::async([weak, pairing, reply = std::move(reply)]() mutable {
                auto self = weak.lock();
                if (!self) {
                    pairing->connection->close();
                    return;
                }
                (*self)->outgoingPairingReplied(pairing, std::move(reply));
            });
        },
        SyncConnection::handshakePacketLimit);
}

void LiveClipboardSyncService::outgoingPairingReplied(std::shared_ptr<OutgoingPairing> pairing, PairingReceived packet)
{
    if (!packet.ok()) {
        finishOutgoingPairing(pairing, TransferError::makeIOFailed(describeConnectionError(packet.error(), pairing->endpoint)));
        return;
    }
    const auto frame = SyncFrame::decode(packet.value());
    const auto* json = frame ? std::get_if<SyncFrame::json>(&frame.value().value) : nullptr;
    const auto envelope = json ? SyncControlEnvelope::route(json->bytes).toOptional() : std::nullopt;
    if (!envelope) {
        finishOutgoingPairing(pairing, TransferError::makeRemoteError(L("配对响应无效")));
        return;
    }
    if (envelope->is(PairRejectMessage::typeName)) {
        finishOutgoingPairing(pairing, TransferError::makeRemoteError(L("对方未同意本次配对")));
        return;
    }
    const auto grant = envelope->is(PairGrantMessage::typeName) ? SyncJson::decode<PairGrantMessage>(json->bytes).toOptional()
                                                                : std::nullopt;
    const auto groupKey = grant ? SyncJson::base64Bytes(grant->groupKey) : std::nullopt;
    if (!groupKey || groupKey->size() != pairingGroupKeyBytes) {
        finishOutgoingPairing(pairing, TransferError::makeRemoteError(L("配对未完成")));
        return;
    }
    const SyncHelloAckMessage& ack = pairing->ack;
    std::vector<PeerHint> hints;
    hints.push_back(
        {ack.deviceId, ack.deviceName, ack.platform, pairing->endpoint.host, ack.listenPort.value_or(pairing->endpoint.port)});
    hints.insert(hints.end(), grant->peers.begin(), grant->peers.end());
    adoptGroupKey(*groupKey, {}, hints);
    finishOutgoingPairing(pairing, std::nullopt);
}

void LiveClipboardSyncService::finishOutgoingPairing(const std::shared_ptr<OutgoingPairing>& pairing,
                                                     std::optional<TransferError> failure)
{
    if (pairing->sessionID) {
        if (activePairing.value() && activePairing.value()->id == *pairing->sessionID) activePairing = std::nullopt;
        if (m_pendingPairing && m_pendingPairing->id == *pairing->sessionID) m_pendingPairing.reset();
    }
    pairing->connection->close();
    if (auto done = std::exchange(pairing->done, nullptr)) done(std::move(failure));
}

// ---- connecting to a typed address

void LiveClipboardSyncService::connectOrPair(const SyncEndpoint& endpoint, std::function<void(QString)> done)
{
    dialManually(endpoint, connectOrPairSeconds, true, std::move(done));
}
