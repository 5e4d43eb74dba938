#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "ClipboardSync/SyncSessionTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace {

TEST_F(SessionTest, ADialledSessionIsListedAndRememberedOnBothSides)
{
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    ASSERT_EQ(high.service->connectedPeers.value().size(), 1u);
    const ConnectedSyncPeer& seenByHigh = high.service->connectedPeers.value().front();
    EXPECT_EQ(seenByHigh.deviceID, sessionIdLow);
    EXPECT_EQ(seenByHigh.port, low.service->listenPort.value());
    EXPECT_EQ(seenByHigh.deviceName, QStringLiteral("Tovrane 测试机"));
    const ConnectedSyncPeer& seenByLow = low.service->connectedPeers.value().front();
    EXPECT_EQ(seenByLow.deviceID, sessionIdHigh);
    EXPECT_EQ(seenByLow.port, high.service->listenPort.value());
    EXPECT_EQ(seenByLow.host, QStringLiteral("127.0.0.1"));
    ASSERT_EQ(low.service->knownPeers.value().size(), 1u);
    EXPECT_EQ(low.service->knownPeers.value().front().lastHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(low.store->loadOrCreate().knownPeers, low.service->knownPeers.value());
    EXPECT_FALSE(low.service->sessions().at(sessionIdHigh)->initiatedByLocal);
    EXPECT_TRUE(high.service->sessions().at(sessionIdLow)->initiatedByLocal);
}

TEST_F(SessionTest, CrossedDialsKeepTheConnectionOfTheDeviceWhoseIdSortsFirst)
{
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return low.service->sessions().size() == 1; }));
    const auto highFirst = high.service->sessions().at(sessionIdLow);
    // Within 5 s the low device dials too: its connection wins on both sides.
    clock.advance(4.9);
    dialAndAttach(low, high);
    ASSERT_TRUE(spinUntil([&] { return high.service->sessions().at(sessionIdLow) != highFirst; }));
    EXPECT_TRUE(low.service->sessions().at(sessionIdHigh)->initiatedByLocal);
    EXPECT_FALSE(high.service->sessions().at(sessionIdLow)->initiatedByLocal);
    const auto kept = low.service->sessions().at(sessionIdHigh);

    // The high device dials again within 5 s: its new connection is closed, the session stays.
    clock.advance(1);
    dialAndAttach(high, low);
    // The low device hands the connection on (and drops it) once its handshake ends.
    low.settle();
    high.settle();
    EXPECT_EQ(low.service->sessions().at(sessionIdHigh), kept);
    EXPECT_TRUE(high.service->sessions().at(sessionIdLow)->initiatedByLocal == false);

    // After 5 s a reconnect replaces the session whoever dials.
    clock.advance(5);
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return low.service->sessions().at(sessionIdHigh) != kept; }));
    EXPECT_FALSE(low.service->sessions().at(sessionIdHigh)->initiatedByLocal);
    // The replaced session's end leaves its successor listed: each side closed its own old
    // connection, so its reader's end is handled once both sides have run what they hold.
    low.settle();
    high.settle();
    EXPECT_EQ(low.service->connectedPeers.value().size(), 1u);
    EXPECT_EQ(high.service->connectedPeers.value().size(), 1u);
}

TEST_F(SessionTest, ASilentPeerIsPingedAfter20SecondsAndLosesItsSessionAfter60)
{
    auto held = holdConnection(high, low);
    ASSERT_TRUE(held);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    EXPECT_EQ(typeOf(*nextFrame(*held)), QStringLiteral("peer_update"));
    low.settleQueue();
    clock.advance(19.9);
    low.settle();  // a ping due too early has gone out by now
    clock.advance(0.1);
    // The first frame since the peer update is the ping, stamped at 20 s: none went before it.
    const auto ping = nextFrame(*held);
    ASSERT_TRUE(ping);
    ASSERT_EQ(typeOf(ping.value()), QStringLiteral("ping"));
    const auto stamp = SyncJson::decode<PingMessage>(std::get<SyncFrame::json>(ping->value).bytes);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp.value().ts,
              std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count());

    low.settleQueue();
    clock.advance(39.8);
    low.settle();
    EXPECT_EQ(low.service->connectedPeers.value().size(), 1u);
    clock.advance(0.2);
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
    EXPECT_TRUE(low.service->sessions().empty());
}

TEST_F(SessionTest, PeerUpdatesPingsFileRequestsAndByeAreAnswered)
{
    auto held = holdConnection(high, low);
    ASSERT_TRUE(held);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    ASSERT_EQ(typeOf(*nextFrame(*held)), QStringLiteral("peer_update"));
    const std::uint16_t port = low.service->connectedPeers.value().front().port;

    send(*held, PeerUpdateMessage{QStringLiteral("peer_update"), QStringLiteral("新名字"), 0, {}});
    send(*held, PingMessage{QStringLiteral("ping"), 1234});
    auto pong = nextFrame(*held);
    ASSERT_TRUE(pong);
    ASSERT_EQ(typeOf(*pong), QStringLiteral("pong"));
    EXPECT_EQ(SyncJson::decode<PongMessage>(std::get<SyncFrame::json>(pong->value).bytes).value().ts, 1234);
    // The update was handled before the ping: the name changed, the port kept.
    EXPECT_EQ(low.service->connectedPeers.value().front().deviceName, QStringLiteral("新名字"));
    EXPECT_EQ(low.service->connectedPeers.value().front().port, port);
    EXPECT_EQ(low.service->knownPeers.value().front().lastPort, port);
    EXPECT_EQ(low.service->knownPeers.value().front().deviceName, QStringLiteral("新名字"));

    FilePullRequestMessage request;
    request.transferId = QStringLiteral(" {ABC} ");
    request.fileIndex = 3;
    send(*held, request);
    auto reply = nextFrame(*held);
    ASSERT_TRUE(reply);
    const auto error = SyncJson::decode<FilePullErrorMessage>(std::get<SyncFrame::json>(reply->value).bytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.value().transferId, QStringLiteral(" {ABC} "));
    EXPECT_EQ(error.value().fileIndex, 3);
    EXPECT_EQ(error.value().code, QStringLiteral("not_found"));

    send(*held, ByeMessage{});
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
}

TEST_F(SessionTest, ConnectedDevicesAreListedByNameWithNumbersByValue)
{
    SyncDevice third{sessionIdThird, groupKeyOf('k'), false};
    auto fromHigh = holdConnection(high, low);
    auto fromThird = holdConnection(third, low);
    ASSERT_TRUE(fromHigh && fromThird);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 2; }));
    send(*fromHigh, PeerUpdateMessage{QStringLiteral("peer_update"), QStringLiteral("Mac 10"), 0, {}});
    send(*fromThird, PeerUpdateMessage{QStringLiteral("peer_update"), QStringLiteral("mac 2"), 0, {}});
    ASSERT_TRUE(spinUntil([&] {
        const auto& peers = low.service->connectedPeers.value();
        return peers.size() == 2 && peers[0].deviceName.startsWith(QLatin1String("mac"))
               && peers[1].deviceName == QLatin1String("Mac 10");
    }));
    fromHigh->close();
    fromThird->close();
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
}

}  // namespace
