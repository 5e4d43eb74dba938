#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "ClipboardSync/SyncNetTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using ConnectionError = SyncConnection::ConnectionError;
using Received = SyncExpected<QByteArray, ConnectionError>;
using SendResult = std::optional<SyncConnection::SendError>;

std::optional<ConnectionError> connectionError(const SendResult& result)
{
    if (!result) return std::nullopt;
    if (const auto* error = std::get_if<ConnectionError>(&*result)) return *error;
    return ConnectionError::makeNetworkFailed(QStringLiteral("not a connection error"));
}

std::optional<ConnectionError> receivedError(const std::optional<Received>& received)
{
    if (!received || received->ok()) return std::nullopt;
    return received->error();
}

// A connection the test's listener accepted, and the plain socket of the peer that dialed it.
struct AcceptedPair {
    FakeScheduler clock;
    SyncNetQueue queue{clock};
    LoopbackListener listener;
    int peer = -1;
    std::shared_ptr<SyncConnection> connection;

    AcceptedPair()
    {
        peer = listener.dial();
        const int accepted = listener.accept();
        EXPECT_GE(peer, 0);
        EXPECT_GE(accepted, 0);
        connection = SyncConnection::accepted(accepted, queue);
    }
    ~AcceptedPair()
    {
        connection.reset();
        if (peer >= 0) ::close(peer);
    }

    std::optional<Received> receive(std::optional<double> timeout = std::nullopt,
                                    std::int64_t maxLength = SyncConnection::packetLimit, bool decrypt = false)
    {
        Outcome<Received> outcome;
        connection->receiveRawPacket(decrypt, timeout, outcome.callback(), maxLength);
        return outcome.wait();
    }
};

// Two connections of the protocol over loopback, each on a network queue of its own, as two
// computers would have them.
struct DialedPair {
    FakeScheduler clock;
    SyncNetQueue clientQueue{clock, QStringLiteral("client.net")};
    SyncNetQueue serverQueue{clock, QStringLiteral("server.net")};
    LoopbackListener listener;
    std::shared_ptr<SyncConnection> client;
    std::shared_ptr<SyncConnection> server;

    DialedPair()
    {
        client = SyncConnection::connect(SyncEndpoint{QStringLiteral("127.0.0.1"), listener.port()}, clientQueue);
        Outcome<std::optional<ConnectionError>> ready;
        client->startAndWaitReady(8, ready.callback());
        const int accepted = listener.accept();
        EXPECT_GE(accepted, 0);
        server = SyncConnection::accepted(accepted, serverQueue);
        const auto started = ready.wait();
        EXPECT_TRUE(started && !*started);
    }
    ~DialedPair()
    {
        client.reset();
        server.reset();
    }

    void activate()
    {
        const QByteArray c2s(32, 'c');
        const QByteArray s2c(32, 's');
        EXPECT_FALSE(client->activateCipher(c2s, s2c));
        EXPECT_FALSE(server->activateCipher(s2c, c2s));
    }
};

}  // namespace

void PrintTo(const SyncConnection::ConnectionError& error, std::ostream* out)
{
    *out << "ConnectionError(" << int(error.kind) << ", " << error.length << ", \"" << error.text.toStdString() << "\")";
}

TEST(SyncConnection, PacketLengthsAreCheckedBeforeThePayloadIsRead)
{
    struct Case {
        const char* what;
        std::uint32_t announced;
        std::int64_t limit;
        std::optional<ConnectionError> expected;
    };
    const std::vector<Case> cases{
        {"empty packet", 0, SyncConnection::packetLimit, ConnectionError::makeInvalidFrameLength(0)},
        {"one past the largest packet", 20'971'537, SyncConnection::packetLimit,
         ConnectionError::makeInvalidFrameLength(20'971'537)},
        {"one past the handshake limit", 65'537, SyncConnection::handshakePacketLimit,
         ConnectionError::makeInvalidFrameLength(65'537)},
        {"all ones", 0xffffffffu, SyncConnection::packetLimit, ConnectionError::makeInvalidFrameLength(0xffffffffu)},
    };
    for (const Case& c : cases) {
        AcceptedPair pair;
        ASSERT_TRUE(writeHeader(pair.peer, c.announced));  // and not one byte of payload
        EXPECT_EQ(receivedError(pair.receive(std::nullopt, c.limit)), c.expected) << c.what;
    }
}

TEST(SyncConnection, TheLargestPacketIsRead)
{
    AcceptedPair pair;
    const QByteArray payload(20'971'536, 'p');
    std::thread peer([&] {
        writeHeader(pair.peer, std::uint32_t(payload.size()));
        writeAll(pair.peer, payload.constData(), std::size_t(payload.size()));
    });
    const auto received = pair.receive(30.0);
    peer.join();
    ASSERT_TRUE(received && received->ok());
    EXPECT_EQ(received->value(), payload);

    // The handshake limit itself is accepted.
    AcceptedPair small;
    const QByteArray hello(65'536, 'h');
    std::thread sender([&] {
        writeHeader(small.peer, std::uint32_t(hello.size()));
        writeAll(small.peer, hello.constData(), std::size_t(hello.size()));
    });
    const auto handshake = small.receive(30.0, SyncConnection::handshakePacketLimit);
    sender.join();
    ASSERT_TRUE(handshake && handshake->ok());
    EXPECT_EQ(handshake->value().size(), 65'536);
}

TEST(SyncConnection, AnAnnouncedLengthReservesNoMoreThanHasArrivedAndAMebibyte)
{
    AcceptedPair pair;
    Outcome<Received> outcome;
    pair.connection->receiveRawPacket(false, std::nullopt, outcome.callback());
    ASSERT_TRUE(writeHeader(pair.peer, 20 * 1024 * 1024));
    ASSERT_TRUE(writeAll(pair.peer, "0123456789", 10));
    ASSERT_TRUE(waitUntil([&] { return pair.connection->receivedBytesForTesting() == 14; }));
    const std::int64_t capacity = pair.connection->receiveBufferCapacityForTesting();
    EXPECT_GT(capacity, 0);
    EXPECT_LE(capacity, 10 + SyncConnection::receiveGrowth + 64);
    EXPECT_FALSE(outcome.arrived());
}

TEST(SyncConnection, SealingBeforeTheCipherIsActiveIsAProtocolMismatch)
{
    AcceptedPair pair;
    const ConnectionError notActive = ConnectionError::makeProtocolMismatch(QStringLiteral("cipher not active"));
    Outcome<SendResult> sent;
    pair.connection->sendRawPacket("secret", true, sent.callback());
    const auto result = sent.wait();
    ASSERT_TRUE(result);
    EXPECT_EQ(connectionError(*result), notActive);

    ASSERT_TRUE(writeHeader(pair.peer, 20));
    ASSERT_TRUE(writeAll(pair.peer, "01234567890123456789", 20));
    EXPECT_EQ(receivedError(pair.receive(5.0, SyncConnection::packetLimit, true)), notActive);
}

TEST(SyncConnection, APeerThatClosesMidPacketEndsTheRead)
{
    AcceptedPair pair;
    Outcome<Received> outcome;
    pair.connection->receiveRawPacket(false, 60.0, outcome.callback());
    ASSERT_TRUE(writeHeader(pair.peer, 100));
    ASSERT_TRUE(writeAll(pair.peer, "half", 4));
    ::close(std::exchange(pair.peer, -1));
    EXPECT_EQ(receivedError(outcome.wait()), ConnectionError::makeClosed());
}

TEST(SyncConnection, EachWaitForBytesHasItsOwnTimeOut)
{
    AcceptedPair pair;
    Outcome<Received> outcome;
    pair.connection->receiveRawPacket(false, 60.0, outcome.callback());
    ASSERT_TRUE(writeHeader(pair.peer, 20));
    ASSERT_TRUE(waitUntil([&] { return pair.connection->receivedBytesForTesting() == 4; }));
    // One byte just before each time-out, ten minutes of fake time in all.
    for (int i = 0; i < 10; ++i) {
        pair.clock.advance(59.5);
        ASSERT_TRUE(writeAll(pair.peer, "x", 1));
        ASSERT_TRUE(waitUntil([&] { return pair.connection->receivedBytesForTesting() == 5 + i; }));
        EXPECT_FALSE(outcome.arrived()) << "after " << (i + 1) << " bytes";
    }
    EXPECT_GE(pair.clock.uptime(), seconds(595));
    // Then silence: 60 s later the read ends with timeout and the connection is closed.
    pair.clock.advance(59.9);
    ASSERT_TRUE(pair.queue.sync([] {}));
    EXPECT_FALSE(outcome.arrived());
    pair.clock.advance(0.1);
    EXPECT_EQ(receivedError(outcome.wait()), ConnectionError::makeTimeout());
    Outcome<SendResult> later;
    pair.connection->sendRawPacket("x", false, later.callback());
    EXPECT_EQ(connectionError(*later.wait()), ConnectionError::makeClosed());
}

TEST(SyncConnection, DialingAPortWhereNothingListensTimesOutAfterTheFullTime)
{
    FakeScheduler clock;
    SyncNetQueue queue(clock);
    std::uint16_t port = 0;
    {
        LoopbackListener closedSoon;  // a port that was just free, and is free again
        port = closedSoon.port();
    }
    auto connection = SyncConnection::connect(SyncEndpoint{QStringLiteral("127.0.0.1"), port}, queue);
    Outcome<std::optional<ConnectionError>> ready;
    connection->startAndWaitReady(8, ready.callback());
    ASSERT_TRUE(queue.sync([] {}));
    for (int second = 1; second < 8; ++second) {
        // The refused dial waits and tries again each second.
        ASSERT_TRUE(waitUntil([&] { return clock.pending() >= 2; })) << second;
        clock.advance(1);
        ASSERT_TRUE(queue.sync([] {}));
        EXPECT_FALSE(ready.arrived()) << "at " << second << " s";
    }
    clock.advance(0.999);
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_FALSE(ready.arrived());
    clock.advance(0.001);
    const auto outcome = ready.wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ConnectionError::makeTimeout());
    EXPECT_EQ(connection->cancelCountForTesting(), 1);
    Outcome<SendResult> sent;
    connection->sendRawPacket("late", false, sent.callback());
    EXPECT_EQ(connectionError(*sent.wait()), ConnectionError::makeClosed());
}

TEST(SyncConnection, ClosingTwiceCancelsOnce)
{
    AcceptedPair pair;
    Outcome<Received> waiting;
    pair.connection->receiveRawPacket(false, std::nullopt, waiting.callback());
    pair.connection->close();
    pair.connection->close();
    EXPECT_EQ(receivedError(waiting.wait()), ConnectionError::makeClosed());
    EXPECT_EQ(pair.connection->cancelCountForTesting(), 1);
    Outcome<SendResult> sent;
    pair.connection->sendRawPacket("after", false, sent.callback());
    EXPECT_EQ(connectionError(*sent.wait()), ConnectionError::makeClosed());
    // The peer sees the end of the stream.
    char byte = 0;
    EXPECT_EQ(::recv(pair.peer, &byte, 1, 0), 0);
}

TEST(SyncConnection, PlainAndSealedPacketsCrossBetweenTwoQueues)
{
    DialedPair pair;
    EXPECT_EQ(pair.client->remoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(pair.server->remoteHost(), QStringLiteral("127.0.0.1"));

    SyncHelloAckMessage ack;
    ack.error = QStringLiteral("wrong_group");
    ack.deviceId = QStringLiteral("22222222-2222-4222-8222-222222222222");
    Outcome<SendResult> plain;
    pair.server->sendPlaintextJSON(ack, plain.callback());
    Outcome<Received> hello;
    pair.client->receiveRawPacket(false, 5.0, hello.callback(), SyncConnection::handshakePacketLimit);
    ASSERT_TRUE(plain.wait() && !*plain.wait());
    const auto got = hello.wait();
    ASSERT_TRUE(got && got->ok());
    EXPECT_EQ(SyncJson::decode<SyncHelloAckMessage>(got->value()).toOptional(), ack);

    pair.activate();
    Outcome<SendResult> sealed;
    pair.client->sendEncryptedFrame(SyncFrame{SyncFrame::json{"{\"type\":\"bye\"}"}}, sealed.callback());
    Outcome<Received> opened;
    pair.server->receiveRawPacket(true, 5.0, opened.callback());
    const auto frame = opened.wait();
    ASSERT_TRUE(frame && frame->ok());
    EXPECT_EQ(SyncFrame::decode(frame->value()).toOptional(), (SyncFrame{SyncFrame::json{"{\"type\":\"bye\"}"}}));
}

TEST(SyncConnection, ConcurrentSendersArriveWholeAndInCounterOrder)
{
    DialedPair pair;
    pair.activate();
    constexpr int senders = 4;
    constexpr int perSender = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perSender; ++i) {
                QByteArray payload = QByteArray::number(t) + ':' + QByteArray::number(i) + ':';
                payload.append(QByteArray(1000 + 5000 * ((t + i) % 7), char('a' + t)));
                pair.client->sendRawPacket(payload, true, [&](SendResult result) {
                    if (result) ++failures;
                });
            }
        });
    }
    std::vector<int> next(senders, 0);
    for (int n = 0; n < senders * perSender; ++n) {
        Outcome<Received> outcome;
        pair.server->receiveRawPacket(true, 10.0, outcome.callback());
        const auto packet = outcome.wait();
        ASSERT_TRUE(packet && packet->ok()) << "packet " << n;
        const QList<QByteArray> parts = packet->value().split(':');
        ASSERT_EQ(parts.size(), 3);
        const int t = parts[0].toInt();
        ASSERT_TRUE(t >= 0 && t < senders);
        EXPECT_EQ(parts[1].toInt(), next[t]++) << "each sender's packets in its order";
        EXPECT_EQ(parts[2], QByteArray(1000 + 5000 * ((t + parts[1].toInt()) % 7), char('a' + t)));
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

TEST(SyncConnection, ExtractsHostTexts)
{
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "::ffff:10.0.0.5", &mapped.sin6_addr);
    EXPECT_EQ(SyncConnection::extractHost(reinterpret_cast<const sockaddr*>(&mapped)), QStringLiteral("10.0.0.5"));

    sockaddr_in6 scoped{};
    scoped.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "fe80::1", &scoped.sin6_addr);
    scoped.sin6_scope_id = 2;
    EXPECT_EQ(SyncConnection::extractHost(reinterpret_cast<const sockaddr*>(&scoped)), QStringLiteral("fe80::1"));

    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.168.0.7", &v4.sin_addr);
    EXPECT_EQ(SyncConnection::extractHost(reinterpret_cast<const sockaddr*>(&v4)), QStringLiteral("192.168.0.7"));

    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_EQ(SyncConnection::extractHost(&unix), std::nullopt);

    const std::vector<std::pair<QString, std::optional<QString>>> texts{
        {QStringLiteral("::ffff:10.0.0.5"), QStringLiteral("10.0.0.5")},
        {QStringLiteral("FE80::1%en0"), QStringLiteral("fe80::1")},
        {QStringLiteral("mac-mini.local"), QStringLiteral("mac-mini.local")},
        {QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.3")},
        {QString(), std::nullopt},
    };
    for (const auto& [text, host] : texts) EXPECT_EQ(SyncConnection::extractHost(text), host) << text.toStdString();
}
