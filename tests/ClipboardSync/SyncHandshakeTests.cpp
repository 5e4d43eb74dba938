#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "Shared/Localization.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace {

const QString handshakeIdA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString handshakeIdB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString handshakeIdRaw = QStringLiteral("cccccccc-0000-4000-8000-000000000003");

using Result = LiveClipboardSyncService::DialResult;
using ConnectionError = SyncConnection::ConnectionError;

// Fixed keys of the hand-written peer, so that its side of every exchange is the same each run.
QByteArray rawPrivateKey() { return QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"); }
QByteArray rawNonce() { return QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"); }

class HandshakeTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();
    SyncDevice a{handshakeIdA, groupKeyOf('k')};
    SyncDevice b{handshakeIdB, groupKeyOf('k')};

    void SetUp() override { ASSERT_TRUE(a.startListening()); }

    std::optional<Result> dial(SyncDevice& from, HandshakeMode mode, std::uint16_t port = 0)
    {
        std::optional<Result> result;
        from.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), port ? port : a.service->listenPort.value()},
                                                  mode, 8.0, [&](Result r) { result = std::move(r); });
        spinUntil([&] { return result.has_value(); });
        return result;
    }

    // A hello from the hand-written peer, as it would be sent.
    SyncHelloMessage rawHello(HandshakeMode mode = HandshakeMode::sync)
    {
        SyncHelloMessage hello;
        hello.mode = mode;
        hello.groupId = VoskSyncCrypto::groupID(groupKeyOf('k'));
        hello.deviceId = handshakeIdRaw;
        hello.deviceName = QStringLiteral("手写");
        hello.platform = SyncPlatform::windows;
        hello.ephPub = QString::fromLatin1(X25519KeyPair::fromRawPrivateKey(rawPrivateKey())->rawPublicKey().toBase64());
        hello.nonce = QString::fromLatin1(rawNonce().toBase64());
        hello.listenPort = 40000;
        return hello;
    }

    static QString errorOf(const Result& result)
    {
        const auto* error = std::get_if<SyncHandshake::DialError>(&result);
        if (!error) return QStringLiteral("<success>");
        const auto* connection = std::get_if<ConnectionError>(error);
        if (!connection) return QStringLiteral("<other: %1>").arg(std::get<QString>(*error));
        return QStringLiteral("%1:%2").arg(int(connection->kind)).arg(connection->text);
    }
};

// The next sealed message on a connection the test holds: its type and bytes; none when the
// connection ended. The main thread's events run meanwhile, since the service answers from there.
std::optional<std::pair<QString, QByteArray>> nextSealed(SyncConnection& connection)
{
    auto got = std::make_shared<Outcome<SyncExpected<QByteArray, ConnectionError>>>();
    connection.receiveRawPacket(true, 5.0, [got](auto result) { got->set(std::move(result)); });
    spinUntil([&] { return got->arrived(); });
    const auto packet = got->wait(std::chrono::milliseconds(1));
    if (!packet || !packet->ok()) return std::nullopt;
    const auto frame = SyncFrame::decode(packet->value());
    const auto* json = frame ? std::get_if<SyncFrame::json>(&frame.value().value) : nullptr;
    const auto envelope = json ? SyncControlEnvelope::route(json->bytes).toOptional() : std::nullopt;
    if (!envelope) return std::nullopt;
    return std::pair{envelope->type, json->bytes};
}

void sendSealed(SyncConnection& connection, const auto& message)
{
    connection.sendEncryptedJSON(message, [](std::optional<SyncConnection::SendError>) {});
}

// Both sides seal and open: a session is attached on the answering side (it tells its state first
// and answers a ping), and a file connection is served there (it answers a request).
TEST_F(HandshakeTest, TwoDevicesOfOneGroupAuthenticateInSyncAndFileModeWithBothCiphersActive)
{
    for (HandshakeMode mode : {HandshakeMode::sync, HandshakeMode::file}) {
        SCOPED_TRACE(handshakeModeText(mode).toStdString());
        const auto result = dial(b, mode);
        ASSERT_TRUE(result);
        const auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&*result);
        ASSERT_TRUE(success) << errorOf(*result).toStdString();
        EXPECT_EQ(success->ack.deviceId, handshakeIdA);
        EXPECT_EQ(success->ack.listenPort, a.service->listenPort.value());
        EXPECT_TRUE(success->peers.empty());
        SyncConnection& held = *success->connection;
        if (mode == HandshakeMode::sync) {
            ASSERT_TRUE(spinUntil([&] { return a.service->connectedPeers.value().size() == 1; }));
            const ConnectedSyncPeer peer = a.service->connectedPeers.value().front();
            EXPECT_EQ(peer.deviceID, handshakeIdB);
            EXPECT_EQ(peer.host, QStringLiteral("127.0.0.1"));
            // B does not listen: its hello names port 0, which stands for the default port.
            EXPECT_EQ(peer.port, 37219);
            const auto first = nextSealed(held);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->first, QStringLiteral("peer_update"));
            sendSealed(held, PingMessage{QStringLiteral("ping"), 11});
            const auto pong = nextSealed(held);
            ASSERT_TRUE(pong);
            ASSERT_EQ(pong->first, QStringLiteral("pong"));
            EXPECT_EQ(SyncJson::decode<PongMessage>(pong->second).value().ts, 11);
            held.close();
            ASSERT_TRUE(spinUntil([&] { return a.service->connectedPeers.value().empty(); }));
        } else {
            FilePullRequestMessage request;
            request.transferId = SyncProtocol::uuidText(QUuid::createUuid());
            sendSealed(held, request);
            const auto answer = nextSealed(held);
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->first, QStringLiteral("file_pull_err"));
            const auto error = SyncJson::decode<FilePullErrorMessage>(answer->second).value();
            EXPECT_EQ(error.transferId, request.transferId);
            EXPECT_EQ(error.code, QStringLiteral("not_found"));
            EXPECT_TRUE(a.service->connectedPeers.value().empty());  // no session of its own
            held.close();
        }
    }
    // None is left counted against this computer.
    a.settle();
    fillHandshakeSlots(a.service->listenPort.value(), LiveClipboardSyncService::maxHandshakesPerHost);
}

TEST_F(HandshakeTest, AListeningDiallerIsRecordedWithItsOwnPort)
{
    ASSERT_TRUE(b.startListening());
    const auto result = dial(b, HandshakeMode::sync);
    ASSERT_TRUE(result && std::holds_alternative<SyncHandshake::Outgoing::Success>(*result));
    ASSERT_TRUE(spinUntil([&] { return a.service->connectedPeers.value().size() == 1; }));
    EXPECT_EQ(a.service->connectedPeers.value().front().port, b.service->listenPort.value());
}

TEST_F(HandshakeTest, TheAnsweringSideRefusesBadHellosWithTheirCode)
{
    struct Case {
        const char* name;
        std::function<void(SyncHelloMessage&)> edit;
        const char* code;
    };
    const QString ownID = handshakeIdA;
    const std::vector<Case> cases = {
        {"protocol 2", [](SyncHelloMessage& h) { h.proto = 2; }, "bad_hello"},
        {"no device id", [](SyncHelloMessage& h) { h.deviceId.clear(); }, "bad_hello"},
        {"31-byte key", [](SyncHelloMessage& h) { h.ephPub = QString::fromLatin1(QByteArray(31, 'x').toBase64()); }, "bad_hello"},
        {"15-byte nonce", [](SyncHelloMessage& h) { h.nonce = QString::fromLatin1(QByteArray(15, 'n').toBase64()); },
         "bad_hello"},
        {"key not Base64", [](SyncHelloMessage& h) { h.ephPub = QStringLiteral("not base64!"); }, "bad_hello"},
        {"our own id", [ownID](SyncHelloMessage& h) { h.deviceId = ownID; }, "bad_hello"},
        {"sync without group", [](SyncHelloMessage& h) { h.groupId.reset(); }, "wrong_group"},
        {"sync of another group", [](SyncHelloMessage& h) { h.groupId = VoskSyncCrypto::groupID(groupKeyOf('z')); },
         "wrong_group"},
        {"file of another group",
         [](SyncHelloMessage& h) {
             h.mode = HandshakeMode::file;
             h.groupId = VoskSyncCrypto::groupID(groupKeyOf('z'));
         },
         "wrong_group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(a.service->listenPort.value());
        ASSERT_TRUE(peer.connected());
        SyncHelloMessage hello = rawHello();
        c.edit(hello);
        ASSERT_TRUE(peer.sendPacket(SyncJson::encode(hello)));
        const auto packet = peer.readPacket();
        ASSERT_TRUE(packet);
        const auto ack = SyncJson::decode<SyncHelloAckMessage>(*packet);
        ASSERT_TRUE(ack);
        EXPECT_FALSE(ack.value().accepted);
        EXPECT_EQ(ack.value().error, QString::fromLatin1(c.code));
        EXPECT_EQ(ack.value().deviceId, handshakeIdA);
        EXPECT_EQ(ack.value().listenPort, a.service->listenPort.value());
        EXPECT_FALSE(ack.value().ephPub || ack.value().nonce || ack.value().proof);
        EXPECT_TRUE(peer.closedWithoutReply());
    }
    EXPECT_TRUE(a.service->connectedPeers.value().empty());
    // None is left counted against this computer.
    a.settle();
    fillHandshakeSlots(a.service->listenPort.value(), LiveClipboardSyncService::maxHandshakesPerHost);
}

TEST_F(HandshakeTest, ARevokedDeviceIsRefusedAndADialledRefusalNamesItsCode)
{
    SyncDevice revoking{QStringLiteral("dddddddd-0000-4000-8000-000000000004"), groupKeyOf('k'), false,
                        [](SyncIdentity& identity) { identity.revokedDeviceIDs = {handshakeIdB}; }};
    ASSERT_TRUE(revoking.startListening());
    auto result = dial(b, HandshakeMode::sync, revoking.service->listenPort.value());
    ASSERT_TRUE(result);
    EXPECT_EQ(errorOf(*result), QStringLiteral("%1:revoked").arg(int(ConnectionError::rejected)));

    SyncDevice stranger{QStringLiteral("eeeeeeee-0000-4000-8000-000000000005"), groupKeyOf('s')};
    result = dial(stranger, HandshakeMode::sync);
    ASSERT_TRUE(result);
    EXPECT_EQ(errorOf(*result), QStringLiteral("%1:wrong_group").arg(int(ConnectionError::rejected)));
    EXPECT_TRUE(revoking.service->connectedPeers.value().empty());
    EXPECT_TRUE(a.service->connectedPeers.value().empty());
}

// A pairing hello of another group is no refusal of the handshake: it goes on to pairing, which
// shows the request with the pairing code both sides derive.
TEST_F(HandshakeTest, APairingHelloOfAForeignGroupGoesOnToPairing)
{
    a.service->openPairingWindow(600);
    RawPeer peer(a.service->listenPort.value());
    SyncHelloMessage hello = rawHello(HandshakeMode::pair);
    hello.groupId = VoskSyncCrypto::groupID(groupKeyOf('z'));
    ASSERT_TRUE(peer.sendPacket(SyncJson::encode(hello)));
    const auto packet = peer.readPacket();
    ASSERT_TRUE(packet);
    const auto ack = SyncJson::decode<SyncHelloAckMessage>(*packet).toOptional();
    ASSERT_TRUE(ack && ack->accepted && ack->ephPub && ack->nonce);
    const auto keyPair = X25519KeyPair::fromRawPrivateKey(rawPrivateKey());
    const QByteArray serverPub = *SyncJson::base64Bytes(*ack->ephPub);
    const auto secret = VoskSyncCrypto::sharedSecret(*keyPair, serverPub);
    ASSERT_TRUE(secret);
    const auto keys = VoskSyncCrypto::derivePairingSession(rawNonce(), *SyncJson::base64Bytes(*ack->nonce),
                                                           keyPair->rawPublicKey(), serverPub, handshakeIdRaw, handshakeIdA,
                                                           secret.value());
    ASSERT_TRUE(keys);
    ASSERT_TRUE(spinUntil([&] { return a.service->activePairing.value().has_value(); }));
    EXPECT_EQ(a.service->activePairing.value()->peerDeviceName, QStringLiteral("手写"));
    EXPECT_EQ(a.service->activePairing.value()->sasCode, keys.value().code);
    EXPECT_TRUE(a.service->connectedPeers.value().empty());
}

// The hand-written peer gets an accepting hello_ack and answers with `finish`.
class ProofTest : public HandshakeTest {
protected:
    void expectSilentClose(const std::function<QByteArray(const VoskSyncCrypto::SyncSessionKeys&)>& finish)
    {
        RawPeer peer(a.service->listenPort.value());
        const SyncHelloMessage hello = rawHello();
        ASSERT_TRUE(peer.sendPacket(SyncJson::encode(hello)));
        const auto packet = peer.readPacket();
        ASSERT_TRUE(packet);
        const auto ack = SyncJson::decode<SyncHelloAckMessage>(*packet).toOptional();
        ASSERT_TRUE(ack && ack->accepted);
        const auto keyPair = X25519KeyPair::fromRawPrivateKey(rawPrivateKey());
        const QByteArray serverPub = *SyncJson::base64Bytes(*ack->ephPub);
        const auto secret = VoskSyncCrypto::sharedSecret(*keyPair, serverPub);
        ASSERT_TRUE(secret);
        const auto keys = VoskSyncCrypto::deriveSyncSession(HandshakeMode::sync, groupKeyOf('k'), rawNonce(),
                                                            *SyncJson::base64Bytes(*ack->nonce), keyPair->rawPublicKey(),
                                                            serverPub, handshakeIdRaw, handshakeIdA, secret.value());
        ASSERT_TRUE(keys);
        // The server's proof is right: this peer could go on if it knew its own proof.
        EXPECT_EQ(*SyncJson::base64Bytes(*ack->proof), keys.value().serverProof);
        auto cipher = SyncCipher::create(keys.value().c2sKey, keys.value().s2cKey);
        ASSERT_TRUE(cipher);
        const auto sealed = cipher.value()->seal(finish(keys.value()));
        ASSERT_TRUE(sealed);
        ASSERT_TRUE(peer.sendPacket(sealed.value()));
        EXPECT_TRUE(peer.closedWithoutReply());
        EXPECT_TRUE(a.service->connectedPeers.value().empty());
    }
};

TEST_F(ProofTest, AWrongProofIsClosedWithoutAReply)
{
    expectSilentClose([](const VoskSyncCrypto::SyncSessionKeys& keys) {
        QByteArray wrong = keys.clientProof;
        wrong[0] = char(wrong[0] ^ 1);
        return SyncFrame::encodeJSON(AuthFinishMessage{QStringLiteral("auth_finish"), QString::fromLatin1(wrong.toBase64())})
            .value();
    });
}

TEST_F(ProofTest, AProofThatIsNotAMessageIsClosedWithoutAReply)
{
    expectSilentClose([](const VoskSyncCrypto::SyncSessionKeys& keys) {
        return SyncFrame::encode(SyncFrame{SyncFrame::fileChunk{QUuid::createUuid(), 0, 0, keys.clientProof}}).value();
    });
}

TEST_F(HandshakeTest, AnAckCarryingTheDiallersOwnIdIsARefusal)
{
    LoopbackListener fake;
    std::optional<Result> result;
    b.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), fake.port()}, HandshakeMode::sync, 8.0,
                                           [&](Result r) { result = std::move(r); });
    RawPeer server(fake.accept());
    const auto packet = server.readPacket();
    ASSERT_TRUE(packet);
    const auto hello = SyncJson::decode<SyncHelloMessage>(*packet).toOptional();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->deviceId, handshakeIdB);
    EXPECT_EQ(hello->listenPort, 0);
    SyncHelloAckMessage ack;
    ack.accepted = true;
    ack.deviceId = handshakeIdB;
    ack.ephPub = hello->ephPub;
    ack.nonce = hello->nonce;
    ack.proof = QString::fromLatin1(QByteArray(32, 'p').toBase64());
    ASSERT_TRUE(server.sendPacket(SyncJson::encode(ack)));
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(errorOf(*result), QStringLiteral("%1:rejected").arg(int(ConnectionError::rejected)));
    EXPECT_TRUE(server.closedWithoutReply());
}

TEST_F(HandshakeTest, AServerThatCannotProveTheKeyFailsAuthentication)
{
    LoopbackListener fake;
    std::optional<Result> result;
    b.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), fake.port()}, HandshakeMode::sync, 8.0,
                                           [&](Result r) { result = std::move(r); });
    RawPeer server(fake.accept());
    ASSERT_TRUE(server.readPacket());
    SyncHelloAckMessage ack;
    ack.accepted = true;
    ack.deviceId = handshakeIdRaw;
    ack.ephPub = QString::fromLatin1(X25519KeyPair::fromRawPrivateKey(rawPrivateKey())->rawPublicKey().toBase64());
    ack.nonce = QString::fromLatin1(rawNonce().toBase64());
    ack.proof = QString::fromLatin1(QByteArray(32, 'p').toBase64());
    ASSERT_TRUE(server.sendPacket(SyncJson::encode(ack)));
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(errorOf(*result), QString::number(int(ConnectionError::authenticationFailed)) + QLatin1Char(':'));
    EXPECT_TRUE(server.closedWithoutReply());
}

TEST(ConnectionErrorWording, EachErrorHasItsText)
{
    SimHost::Scope sim;
    using E = SyncConnection::ConnectionError;
    const SyncEndpoint endpoint{QStringLiteral("fe80::1"), 37219};
    const struct {
        E error;
        QString text;
    } cases[] = {
        {E::makeRejected(QStringLiteral("wrong_group")), L("地址可达，但对方不在同一共享组。请先配对或使用同一个群组邀请码")},
        {E::makeRejected(QStringLiteral("revoked")), L("对方已移除本设备，需要重新配对才能加入")},
        {E::makeRejected(QStringLiteral("pairing_busy")), L("对方拒绝了连接（%@）", QStringLiteral("pairing_busy"))},
        {E::makeTimeout(), L("连接 %@ 超时，请确认对方已开启共享且防火墙已放行端口", QStringLiteral("[fe80::1]:37219"))},
        {E::makeAuthenticationFailed(), L("身份校验失败，请确认两台电脑使用同一个群组邀请码")},
        {E::makeClosed(), L("无法连接到 %@，请确认对方在同一局域网/虚拟局域网且已开启共享", QStringLiteral("[fe80::1]:37219"))},
        {E::makeNetworkFailed(QStringLiteral("x")),
         L("无法连接到 %@，请确认对方在同一局域网/虚拟局域网且已开启共享", QStringLiteral("[fe80::1]:37219"))},
    };
    for (const auto& c : cases) EXPECT_EQ(LiveClipboardSyncService::describeConnectionError(c.error, endpoint), c.text);
    EXPECT_TRUE(
        LiveClipboardSyncService::describeConnectionError(E::makeTimeout(), endpoint).contains(QLatin1String("[fe80::1]:37219")));
}

}  // namespace
