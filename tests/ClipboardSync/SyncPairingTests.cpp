#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "ClipboardSync/SyncServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

const QString pairingMemberID = QStringLiteral("11111111-3333-4000-8000-000000000001");
const QString pairingJoinerID = QStringLiteral("99999999-3333-4000-8000-000000000009");
const QString pairingThirdID = QStringLiteral("55555555-3333-4000-8000-000000000005");

using ConnectionError = SyncConnection::ConnectionError;
using Received = SyncExpected<QByteArray, ConnectionError>;

// Waits (spinning the main thread, which answers) for what a connection's operation completes with.
template <typename T>
std::optional<T> await(const std::function<void(std::function<void(T)>)>& start)
{
    auto outcome = std::make_shared<Outcome<T>>();
    start([outcome](T value) { outcome->set(std::move(value)); });
    spinUntil([&] { return outcome->arrived(); });
    return outcome->wait(std::chrono::milliseconds(1));
}

// A joining device played by hand: it dials in mode pair and agrees on the keys itself.
struct HandInitiator {
    std::shared_ptr<SyncConnection> connection;
    std::optional<SyncHelloAckMessage> ack;
    QString code;

    // True when the answer came; `ack` says whether it was accepted.
    bool start(SyncNetQueue& queue, std::uint16_t port, const QString& deviceID, std::uint16_t listenPort)
    {
        connection = SyncConnection::connect({QStringLiteral("127.0.0.1"), port}, queue);
        const auto ready = await<std::optional<ConnectionError>>([&](auto done) { connection->startAndWaitReady(5.0, done); });
        if (!ready || *ready) return false;
        auto keyPair = X25519KeyPair::generate();
        const auto nonce = VoskSyncCrypto::randomBytes(16);
        SyncHelloMessage hello;
        hello.mode = HandshakeMode::pair;
        hello.deviceId = deviceID;
        hello.deviceName = QStringLiteral("Hand");
        hello.platform = SyncPlatform::windows;
        hello.ephPub = QString::fromLatin1(keyPair->rawPublicKey().toBase64());
        hello.nonce = QString::fromLatin1(nonce->toBase64());
        hello.listenPort = listenPort;
        connection->sendPlaintextJSON(hello, [](std::optional<SyncConnection::SendError>) {});
        const auto packet = await<Received>([&](auto done) { connection->receiveRawPacket(false, 5.0, done); });
        if (!packet || !packet->ok()) return false;
        ack = SyncJson::decode<SyncHelloAckMessage>(packet->value()).toOptional();
        if (!ack || !ack->accepted) return ack.has_value();
        const QByteArray serverPub = *SyncJson::base64Bytes(*ack->ephPub);
        const QByteArray serverNonce = *SyncJson::base64Bytes(*ack->nonce);
        const auto secret = VoskSyncCrypto::sharedSecret(*keyPair, serverPub);
        const auto keys = VoskSyncCrypto::derivePairingSession(*nonce, serverNonce, keyPair->rawPublicKey(), serverPub, deviceID,
                                                               ack->deviceId, secret.value());
        code = keys.value().code;
        return !connection->activateCipher(keys.value().c2sKey, keys.value().s2cKey);
    }
    // The next sealed message's type and bytes; none when the connection ended.
    std::optional<std::pair<QString, QByteArray>> nextMessage()
    {
        const auto packet = await<Received>([&](auto done) { connection->receiveRawPacket(true, 10.0, done); });
        if (!packet || !packet->ok()) return std::nullopt;
        const auto frame = SyncFrame::decode(packet->value());
        const auto* json = frame ? std::get_if<SyncFrame::json>(&frame.value().value) : nullptr;
        const auto envelope = json ? SyncControlEnvelope::route(json->bytes).toOptional() : std::nullopt;
        if (!envelope) return std::nullopt;
        return std::pair{envelope->type, json->bytes};
    }
};

class PairingTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();
    // The member once removed the joiner; the joiner keeps a revocation of its own old group.
    SyncDevice member{pairingMemberID, groupKeyOf('k'), false,
                      [](SyncIdentity& identity) { identity.revokedDeviceIDs = {pairingJoinerID}; }};
    SyncDevice joiner{pairingJoinerID, groupKeyOf('j'), false,
                      [](SyncIdentity& identity) { identity.revokedDeviceIDs = {QStringLiteral("gone")}; }};
    // Where the requesters played by hand run their connections.
    SyncNetQueue handQueue{clock};

    void SetUp() override
    {
        ASSERT_TRUE(member.startListening());
        ASSERT_TRUE(joiner.startListening());
        // Requests only while the window is open.
        ClipboardSyncConfig config = member.service->config();
        config.allowPairingRequests = false;
        member.service->apply(config);
    }

    static SyncEndpoint endpointOf(SyncDevice& device)
    {
        return {QStringLiteral("127.0.0.1"), device.service->listenPort.value()};
    }
    // Starts a pairing outward; the returned text appears when it ends ("joined" on success).
    static std::shared_ptr<std::optional<QString>> pairWith(SyncDevice& from, SyncDevice& to)
    {
        return pairWith(from, endpointOf(to));
    }
    static std::shared_ptr<std::optional<QString>> pairWith(SyncDevice& from, const SyncEndpoint& to)
    {
        auto result = std::make_shared<std::optional<QString>>();
        from.service->initiatePairing(to, [result](std::optional<TransferError> failure) {
            *result = failure ? failure->errorDescription() : QStringLiteral("joined");
        });
        return result;
    }
    static QString attempt(SyncDevice& from, SyncDevice& to)
    {
        auto result = pairWith(from, to);
        spinUntil([&] { return result->has_value(); });
        return result->value_or(QStringLiteral("no answer"));
    }
    std::optional<ActivePairingSession> shownBy(SyncDevice& device)
    {
        spinUntil([&] { return device.service->activePairing.value().has_value(); });
        return device.service->activePairing.value();
    }
    static QByteArray identityFileOf(SyncDevice& device)
    {
        QFile file(device.folder.file(QStringLiteral("Sync/identity.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PairingTest, ApprovalShowsOneCodeOnBothScreensAndBringsTheJoinerIntoTheGroup)
{
    member.service->openPairingWindow(120);
    std::optional<QString> result;
    joiner.service->connectOrPair(endpointOf(member), [&](QString text) { result = std::move(text); });
    const auto shown = shownBy(member);
    const auto waiting = shownBy(joiner);
    ASSERT_TRUE(shown && waiting);
    EXPECT_EQ(shown->sasCode, waiting->sasCode);
    EXPECT_EQ(shown->sasCode.size(), 6);
    EXPECT_EQ(shown->direction, ActivePairingSession::Direction::incoming);
    EXPECT_EQ(waiting->direction, ActivePairingSession::Direction::outgoing);
    EXPECT_EQ(shown->peerDeviceID, pairingJoinerID);
    EXPECT_EQ(waiting->peerDeviceID, pairingMemberID);

    EXPECT_FALSE(member.service->approve(QUuid::createUuid()));
    EXPECT_TRUE(member.service->approve(shown->id));
    EXPECT_FALSE(member.service->approve(shown->id));
    EXPECT_FALSE(member.service->reject(shown->id, QStringLiteral("declined")));

    // The joiner took the member's key; by then the member had un-revoked it and saved that.
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("配对成功，已连接到 127.0.0.1:%1").arg(member.service->listenPort.value()));
    EXPECT_EQ(joiner.service->identity().groupKey, groupKeyOf('k'));
    EXPECT_TRUE(member.store->loadOrCreate().revokedDeviceIDs.isEmpty());
    EXPECT_EQ(joiner.service->identity().groupKey, groupKeyOf('k'));
    EXPECT_EQ(joiner.store->loadOrCreate().groupKey, groupKeyOf('k'));
    EXPECT_TRUE(joiner.service->identity().revokedDeviceIDs.isEmpty());
    EXPECT_FALSE(joiner.service->activePairing.value());
    EXPECT_FALSE(member.service->activePairing.value());
    ASSERT_FALSE(joiner.service->knownPeers.value().empty());
    EXPECT_EQ(joiner.service->knownPeers.value().front().deviceID, pairingMemberID);
    ASSERT_EQ(member.service->knownPeers.value().size(), 1u);
    EXPECT_EQ(member.service->knownPeers.value().front().lastPort, joiner.service->listenPort.value());
    // The new member dials with its new key and is let in.
    EXPECT_TRUE(spinUntil([&] {
        return joiner.service->connectedPeers.value().size() == 1 && member.service->connectedPeers.value().size() == 1;
    }));
}

TEST_F(PairingTest, RequestsAreRefusedWhileClosedBusyOrTooFrequent)
{
    EXPECT_EQ(attempt(joiner, member), QStringLiteral("对方已关闭新设备配对，请在对方的高级设置中开启后再试"));

    member.service->openPairingWindow(120);
    auto first = pairWith(joiner, member);
    const auto shown = shownBy(member);
    ASSERT_TRUE(shown);
    SyncDevice third{pairingThirdID, groupKeyOf('t'), false};
    ASSERT_TRUE(third.startListening());
    EXPECT_EQ(attempt(third, member), QStringLiteral("对方正在处理另一个配对请求，请稍后再试"));
    ASSERT_TRUE(shownBy(joiner));
    EXPECT_EQ(attempt(joiner, third), QStringLiteral("已有正在进行的配对请求"));  // itself pairing outward

    EXPECT_TRUE(member.service->reject(shown->id, QStringLiteral("declined")));
    ASSERT_TRUE(spinUntil([&] { return first->has_value(); }));
    EXPECT_EQ(**first, QStringLiteral("对方未同意本次配对"));
    EXPECT_FALSE(joiner.service->activePairing.value());

    // The same device again: too soon at 7.9 s (and that refusal does not restart the wait), let
    // through at 8 s.
    clock.advance(7.9);
    EXPECT_EQ(attempt(joiner, member), QStringLiteral("配对请求太频繁，请稍等几秒再试"));
    clock.advance(0.1);
    auto again = pairWith(joiner, member);
    ASSERT_TRUE(shownBy(member));
    // Cancelling on the joining side ends the request on the other.
    ASSERT_TRUE(shownBy(joiner));
    joiner.service->cancelActivePairing();
    EXPECT_TRUE(spinUntil([&] { return !member.service->activePairing.value() && again->has_value(); }));
    EXPECT_NE(again->value_or(QString()), QStringLiteral("joined"));
}

TEST_F(PairingTest, ThePairingWindowClosesByItsTimerAndReopeningReplacesIt)
{
    member.service->openPairingWindow(0.5);
    EXPECT_TRUE(member.service->isPairingWindowOpen());
    EXPECT_TRUE(member.service->beaconSnapshot()->pairingOpen);
    clock.advance(0.5);
    EXPECT_FALSE(member.service->isPairingWindowOpen());
    EXPECT_TRUE(member.service->pairingWindowUntil.value().has_value());  // the timer runs at 1 s
    clock.advance(0.5);
    EXPECT_FALSE(member.service->pairingWindowUntil.value().has_value());
    EXPECT_FALSE(member.service->beaconSnapshot()->pairingOpen);

    member.service->openPairingWindow(10);
    clock.advance(5);
    member.service->openPairingWindow(10);
    clock.advance(6);
    EXPECT_TRUE(member.service->isPairingWindowOpen());  // the first timer is gone
    EXPECT_TRUE(member.service->pairingWindowUntil.value().has_value());
    clock.advance(4);
    EXPECT_FALSE(member.service->pairingWindowUntil.value().has_value());

    member.service->apply(ClipboardSyncConfig{});  // sharing off
    member.service->openPairingWindow(120);
    EXPECT_FALSE(member.service->pairingWindowUntil.value().has_value());
}

TEST_F(PairingTest, TheRequesterHearsTheReasonOrTheHangUp)
{
    member.service->openPairingWindow(600);
    HandInitiator declined;
    ASSERT_TRUE(declined.start(handQueue, member.service->listenPort.value(), QStringLiteral("hand-declined"), 4000));
    const auto shown = shownBy(member);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sasCode, declined.code);
    EXPECT_EQ(shown->peerDeviceName, QStringLiteral("Hand"));
    EXPECT_TRUE(member.service->reject(shown->id, QStringLiteral("declined")));
    auto message = declined.nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->first, QStringLiteral("pair_reject"));
    EXPECT_EQ(SyncJson::decode<PairRejectMessage>(message->second).value().reason, QStringLiteral("declined"));

    // Nobody decides: after 60 s the request ends with "timeout" or with the connection closed.
    // (Every request comes from the one loopback address: each waits out its limit.)
    clock.advance(LiveClipboardSyncService::pairingRateLimitSeconds);
    HandInitiator ignored;
    ASSERT_TRUE(ignored.start(handQueue, member.service->listenPort.value(), QStringLiteral("hand-ignored"), 4000));
    ASSERT_TRUE(shownBy(member));
    clock.advance(60);
    message = ignored.nextMessage();
    if (message) {
        EXPECT_EQ(message->first, QStringLiteral("pair_reject"));
        EXPECT_EQ(SyncJson::decode<PairRejectMessage>(message->second).value().reason, QStringLiteral("timeout"));
    }
    EXPECT_TRUE(spinUntil([&] { return !member.service->activePairing.value(); }));

    // Anything the requester sends ends its request, with nothing sent back.
    HandInitiator cancelling;
    ASSERT_TRUE(cancelling.start(handQueue, member.service->listenPort.value(), QStringLiteral("hand-cancelling"), 4000));
    ASSERT_TRUE(shownBy(member));
    cancelling.connection->sendEncryptedJSON(PairCancelMessage{}, [](std::optional<SyncConnection::SendError>) {});
    EXPECT_TRUE(spinUntil([&] { return !member.service->activePairing.value(); }));
    EXPECT_FALSE(cancelling.nextMessage());
    EXPECT_TRUE(member.service->knownPeers.value().empty());
}

TEST_F(PairingTest, ApprovalGoesOnlyToTheRequestTheUserSaw)
{
    member.service->openPairingWindow(600);
    HandInitiator first;
    ASSERT_TRUE(first.start(handQueue, member.service->listenPort.value(), QStringLiteral("hand-first"), 4000));
    const auto seen = shownBy(member);
    ASSERT_TRUE(seen);
    first.connection->close();
    ASSERT_TRUE(spinUntil([&] { return !member.service->activePairing.value(); }));

    // Another device's request takes its place before the click (from the same address, once its
    // limit has passed).
    clock.advance(LiveClipboardSyncService::pairingRateLimitSeconds);
    HandInitiator second;
    ASSERT_TRUE(second.start(handQueue, member.service->listenPort.value(), QStringLiteral("hand-second"), 0));
    const auto replacing = shownBy(member);
    ASSERT_TRUE(replacing);
    EXPECT_FALSE(member.service->approve(seen->id));
    EXPECT_FALSE(member.service->reject(seen->id, QStringLiteral("declined")));
    EXPECT_EQ(member.service->activePairing.value(), replacing);

    // Approving what is shown grants the key, in the first message the requester gets; a device
    // that listens on no port is not recorded.
    const QByteArray fileBefore = identityFileOf(member);
    EXPECT_TRUE(member.service->approve(replacing->id));
    const auto grant = second.nextMessage();
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->first, QStringLiteral("pair_grant"));
    EXPECT_EQ(SyncJson::base64Bytes(SyncJson::decode<PairGrantMessage>(grant->second).value().groupKey), groupKeyOf('k'));
    EXPECT_TRUE(member.service->knownPeers.value().empty());
    EXPECT_EQ(identityFileOf(member), fileBefore);
}

TEST_F(PairingTest, ForgedRequestsUnderNewIDsFromOneAddressAreShownOnceAndTakeTheFocusOnce)
{
    member.service->openPairingWindow(600);
    int raised = 0;
    member.service->onIncomingPairing = [&] { ++raised; };
    std::set<QUuid> shown;
    const auto watch = member.service->activePairing.subscribe([&](const std::optional<ActivePairingSession>& session) {
        if (session) shown.insert(session->id);
    });
    // A stranger asks under a new device ID every 2 s and hangs up as soon as the code is shown;
    // whether its request was let through.
    int next = 0;
    const auto forge = [&] {
        HandInitiator forged;
        const QString id = QStringLiteral("forged-%1").arg(++next);
        EXPECT_TRUE(forged.start(handQueue, member.service->listenPort.value(), id, 4000));
        const bool accepted = forged.ack && forged.ack->accepted;
        if (accepted) {
            EXPECT_TRUE(shownBy(member));
            forged.connection->close();
            EXPECT_TRUE(spinUntil([&] { return !member.service->activePairing.value(); }));
        } else if (forged.ack) {
            EXPECT_EQ(forged.ack->error, QStringLiteral("pairing_rate_limited"));
        }
        clock.advance(2);
        return accepted;
    };

    // Within the address's 8 s: one request is shown, and it takes the focus.
    std::vector<bool> accepted;
    for (int i = 0; i < 4; ++i) accepted.push_back(forge());
    EXPECT_EQ(accepted, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(raised, 1);

    // Later ones from that address are shown at most every 8 s, and none takes the focus while the
    // user has answered none.
    for (int i = 0; i < 8; ++i) forge();
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(raised, 1);

    // Once the user has answered a request, the next may come to the front again.
    HandInitiator answered;
    ASSERT_TRUE(answered.start(handQueue, member.service->listenPort.value(), QStringLiteral("forged-answered"), 4000));
    const auto request = shownBy(member);
    ASSERT_TRUE(request);
    EXPECT_TRUE(member.service->reject(request->id, QStringLiteral("declined")));
    ASSERT_TRUE(spinUntil([&] { return !member.service->activePairing.value(); }));
    clock.advance(LiveClipboardSyncService::pairingRateLimitSeconds);
    EXPECT_TRUE(forge());
    EXPECT_EQ(raised, 2);

    // Nothing was granted (a grant records the requester, which listens on a port), and nobody
    // was recorded.
    EXPECT_TRUE(member.service->knownPeers.value().empty());
    EXPECT_TRUE(member.store->loadOrCreate().knownPeers.empty());
}

TEST_F(PairingTest, AnUnusableAnswerOrGrantFailsWithoutTouchingTheIdentity)
{
    AnsweringPeer answering{handQueue, pairingThirdID, groupKeyOf('t')};  // the test answers for it
    const QByteArray fileBefore = identityFileOf(joiner);
    auto takeRequest = [&]() -> std::optional<AnsweringPeer::Taken> {
        auto taken = answering.take();
        if (!taken || taken->mode != HandshakeMode::pair) return std::nullopt;
        return taken;
    };
    auto acceptingAck = [&](const QByteArray& key, const QByteArray& nonce) {
        SyncHelloAckMessage ack;
        ack.accepted = true;
        ack.deviceId = pairingThirdID;
        ack.deviceName = QStringLiteral("Answering");
        ack.ephPub = QString::fromLatin1(key.toBase64());
        ack.nonce = QString::fromLatin1(nonce.toBase64());
        ack.listenPort = answering.port();
        return ack;
    };

    struct Case {
        int keyBytes;
        int nonceBytes;
    };
    for (const Case& bad : {Case{31, 16}, Case{32, 15}}) {
        auto result = pairWith(joiner, answering.endpoint());
        const auto request = takeRequest();
        ASSERT_TRUE(request);
        request->connection->sendPlaintextJSON(acceptingAck(QByteArray(bad.keyBytes, 'x'), QByteArray(bad.nonceBytes, 'n')),
                                               [](std::optional<SyncConnection::SendError>) {});
        ASSERT_TRUE(spinUntil([&] { return result->has_value(); }));
        EXPECT_EQ(**result, QStringLiteral("对方拒绝了配对请求")) << bad.keyBytes << " " << bad.nonceBytes;
    }

    // A real agreement, then a grant whose key has 16 bytes.
    auto result = pairWith(joiner, answering.endpoint());
    const auto request = takeRequest();
    ASSERT_TRUE(request);
    auto keyPair = X25519KeyPair::generate();
    const QByteArray serverNonce = *VoskSyncCrypto::randomBytes(16);
    const auto secret = VoskSyncCrypto::sharedSecret(*keyPair, request->hello.ephPub);
    const auto keys = VoskSyncCrypto::derivePairingSession(request->hello.nonce, serverNonce, request->hello.ephPub,
                                                           keyPair->rawPublicKey(), pairingJoinerID, pairingThirdID,
                                                           secret.value());
    request->connection->sendPlaintextJSON(acceptingAck(keyPair->rawPublicKey(), serverNonce),
                                           [](std::optional<SyncConnection::SendError>) {});
    ASSERT_FALSE(request->connection->activateCipher(keys.value().s2cKey, keys.value().c2sKey));
    const auto waiting = shownBy(joiner);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->sasCode, keys.value().code);
    PairGrantMessage grant;
    grant.groupKey = QString::fromLatin1(QByteArray(16, 'g').toBase64());
    request->connection->sendEncryptedJSON(grant, [](std::optional<SyncConnection::SendError>) {});
    ASSERT_TRUE(spinUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QStringLiteral("配对未完成"));
    EXPECT_FALSE(joiner.service->activePairing.value());
    EXPECT_EQ(joiner.service->identity().groupKey, groupKeyOf('j'));
    EXPECT_EQ(identityFileOf(joiner), fileBefore);
}

TEST_F(PairingTest, ManualOperationsWhileSharingIsOffSayso)
{
    joiner.service->apply(ClipboardSyncConfig{});
    std::vector<QString> texts;
    joiner.service->connectOrPair(endpointOf(member), [&](QString text) { texts.push_back(text); });
    joiner.service->connectManuallyWithDiagnosis(endpointOf(member), [&](QString text) { texts.push_back(text); });
    auto paired = std::make_shared<std::optional<QString>>();
    joiner.service->initiatePairing(endpointOf(member), [paired](std::optional<TransferError> failure) {
        *paired = failure ? failure->errorDescription() : QString();
    });
    ASSERT_TRUE(spinUntil([&] { return texts.size() == 2 && paired->has_value(); }));
    for (const QString& text : texts) EXPECT_EQ(text, QStringLiteral("跨设备剪贴板共享未开启"));
    EXPECT_EQ(**paired, QStringLiteral("跨设备剪贴板共享未开启"));
}

}  // namespace
