#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "ClipboardSync/SyncSessionReader.h"
#include "ClipboardSync/SyncSessionTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <optional>
#include <vector>

namespace {

class DialTest : public SessionTest {
protected:
    DiscoveredSyncPeer sighting(SyncDevice& device, const QString& deviceID)
    {
        DiscoveredSyncPeer peer;
        peer.deviceID = deviceID;
        peer.deviceName = QStringLiteral("Seen");
        peer.platform = SyncPlatform::windows;
        peer.groupID = VoskSyncCrypto::groupID(groupKeyOf('k'));
        peer.host = QStringLiteral("127.0.0.1");
        peer.port = device.service->listenPort.value();
        peer.lastSeen = clock.wallNow();
        return peer;
    }
    QByteArray identityFileOf(SyncDevice& device)
    {
        QFile file(device.folder.file(QStringLiteral("Sync/identity.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void waitForDialsToEnd(SyncDevice& device)
    {
        ASSERT_TRUE(spinUntil([&] { return device.service->sessionUpkeep().dialsUnderWay() == 0; }));
    }
    void setManualPeers(SyncDevice& device, const QStringList& peers)
    {
        ClipboardSyncConfig config = device.service->config();
        config.manualPeers = peers;
        device.service->apply(config);
    }
};

TEST_F(DialTest, AnUnknownDeviceSeenByBeaconIsDialledOnceAndKnownOnlyAfterItsHandshake)
{
    const QByteArray fileBefore = identityFileOf(low);
    low.service->handleDiscoveredPeer(sighting(high, sessionIdHigh));
    low.service->handleDiscoveredPeer(sighting(high, sessionIdHigh));
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), 1);
    EXPECT_TRUE(low.service->knownPeers.value().empty());
    EXPECT_EQ(identityFileOf(low), fileBefore);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    ASSERT_EQ(low.service->knownPeers.value().size(), 1u);
    EXPECT_EQ(low.service->knownPeers.value().front().deviceID, sessionIdHigh);
    EXPECT_TRUE(low.service->sessions().at(sessionIdHigh)->initiatedByLocal);
    waitForDialsToEnd(low);

    // Connected: a further beacon dials nobody; one with an empty host keeps the last host.
    DiscoveredSyncPeer noHost = sighting(high, sessionIdHigh);
    noHost.host.clear();
    noHost.deviceName = QStringLiteral("新名字");
    low.service->handleDiscoveredPeer(noHost);
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), 1);
    EXPECT_EQ(low.service->knownPeers.value().front().lastHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(low.service->knownPeers.value().front().deviceName, QStringLiteral("新名字"));
    EXPECT_EQ(low.store->loadOrCreate().knownPeers, low.service->knownPeers.value());
}

TEST_F(DialTest, BeaconsOfOtherGroupsRevokedOrForgedDevicesAreOnlyListed)
{
    DiscoveredSyncPeer stranger = sighting(high, sessionIdHigh);
    stranger.groupID = VoskSyncCrypto::groupID(groupKeyOf('x'));
    low.service->handleDiscoveredPeer(stranger);
    EXPECT_EQ(low.service->discoveredPeers.value().size(), 1u);
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), 0);

    SyncDevice revoking{QStringLiteral("00000000-2222-4000-8000-000000000000"), groupKeyOf('k'), false,
                        [](SyncIdentity& identity) { identity.revokedDeviceIDs = {sessionIdHigh}; }};
    ASSERT_TRUE(revoking.startListening());
    revoking.service->handleDiscoveredPeer(sighting(high, sessionIdHigh));
    EXPECT_EQ(revoking.service->discoveredPeers.value().size(), 1u);
    EXPECT_EQ(revoking.service->sessionUpkeep().dialsBegun(), 0);
    EXPECT_TRUE(revoking.service->knownPeers.value().empty());

    // 300 made-up devices announcing this group's public id: nothing is written or remembered,
    // the list keeps its newest 256, and no more than 16 dials run.
    const QByteArray fileBefore = identityFileOf(low);
    for (int i = 0; i < 300; ++i) {
        DiscoveredSyncPeer forged = sighting(high, QStringLiteral("forged-%1").arg(i));
        forged.port = std::uint16_t(40000 + i);
        forged.lastSeen = clock.wallNow() + std::chrono::milliseconds(i);
        low.service->handleDiscoveredPeer(forged);
    }
    EXPECT_EQ(identityFileOf(low), fileBefore);
    EXPECT_TRUE(low.service->knownPeers.value().empty());
    EXPECT_EQ(low.service->discoveredPeers.value().size(), LiveClipboardSyncService::maxDiscoveredPeers);
    EXPECT_EQ(low.service->discoveredPeers.value().back().deviceID, QStringLiteral("forged-299"));
    EXPECT_LE(low.service->sessionUpkeep().dialsUnderWay(), LiveClipboardSyncService::maxAutomaticDials);
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), int(LiveClipboardSyncService::maxAutomaticDials));
    // Nobody answers at those ports: the dials give up after their 8 s.
    low.settleQueue();
    clock.advance(LiveClipboardSyncService::dialSeconds + 1);
    waitForDialsToEnd(low);
}

TEST_F(DialTest, SavedAddressesAreDialledFirstAndNotWhileTheirDeviceIsConnected)
{
    // A known device at the same address as a saved one: one dial per pass.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(high.service->listenPort.value());
    dialAndAttach(low, high);
    // Both ends attach their session, each in its own time.
    ASSERT_TRUE(spinUntil(
        [&] { return high.service->connectedPeers.value().size() == 1 && low.service->connectedPeers.value().size() == 1; }));
    high.service->sessions().at(sessionIdLow)->connection->close();
    low.service->sessions().at(sessionIdHigh)->connection->close();
    ASSERT_TRUE(
        spinUntil([&] { return low.service->connectedPeers.value().empty() && high.service->connectedPeers.value().empty(); }));
    ASSERT_EQ(low.service->knownPeers.value().size(), 1u);
    const int before = low.service->sessionUpkeep().dialsBegun();
    setManualPeers(low, {address});
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), before + 1);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    waitForDialsToEnd(low);
    const auto session = low.service->sessions().at(sessionIdHigh);
    EXPECT_EQ(session->dialledEndpoint, address);

    // While that session lives, the passes leave the address alone. Two passes: a third would
    // bring the fake clock to the end of the session's 60 s read wait, and whether the heartbeats
    // of the passes before it have been read by then is up to the threads, not to the clock.
    static_assert(2 * LiveClipboardSyncService::maintenanceSeconds < SyncSessionReader::readSeconds);
    for (int pass = 0; pass < 2; ++pass) {
        clock.advance(LiveClipboardSyncService::maintenanceSeconds);
        low.settle();
    }
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), before + 1);
    EXPECT_EQ(low.service->sessions().at(sessionIdHigh), session);

    // Once it ends, the next pass dials the address again.
    session->connection->close();
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().empty(); }));
    clock.advance(LiveClipboardSyncService::maintenanceSeconds);
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), before + 2);
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
}

TEST_F(DialTest, GossipRecordsAndDialsOnlyReachableOtherDevices)
{
    auto held = holdConnection(high, low);
    ASSERT_TRUE(held);
    ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));
    const std::vector<KnownSyncPeer> knownBefore = low.service->knownPeers.value();
    const int dials = low.service->sessionUpkeep().dialsBegun();
    auto update = [&](std::vector<PeerHint> peers) {
        send(*held, PeerUpdateMessage{QStringLiteral("peer_update"), QStringLiteral("Tovrane 测试机"), 0, std::move(peers)});
        send(*held, PingMessage{});
        for (int i = 0; i < 4; ++i)
            if (typeOf(nextFrame(*held).value_or(SyncFrame{})) == QLatin1String("pong")) return;
    };
    update({{sessionIdLow, QStringLiteral("我"), SyncPlatform::macos, QStringLiteral("127.0.0.1"), 1},
            {QString(), QStringLiteral("无名"), SyncPlatform::macos, QStringLiteral("127.0.0.1"), 2},
            {sessionIdThird, QStringLiteral("无址"), SyncPlatform::macos, QString(), 3},
            {sessionIdThird, QStringLiteral("无口"), SyncPlatform::macos, QStringLiteral("127.0.0.1"), 0}});
    EXPECT_EQ(low.service->knownPeers.value(), knownBefore);
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), dials);

    // A hint for the connected device refreshes its entry, every field from the hint, no dial.
    update({{sessionIdHigh, QStringLiteral("从旁听说"), SyncPlatform::windows, QStringLiteral("10.0.0.9"), 4000}});
    ASSERT_EQ(low.service->knownPeers.value().size(), 1u);
    EXPECT_EQ(low.service->knownPeers.value().front().lastHost, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(low.service->knownPeers.value().front().lastPort, 4000);
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), dials);

    // An unconnected device of the group is recorded and dialled.
    SyncDevice third{sessionIdThird, groupKeyOf('k'), false};
    ASSERT_TRUE(third.startListening());
    update({{sessionIdThird, QStringLiteral("第三台"), SyncPlatform::macos, QStringLiteral("127.0.0.1"),
             third.service->listenPort.value()}});
    EXPECT_EQ(low.service->sessionUpkeep().dialsBegun(), dials + 1);
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 2; }));
    waitForDialsToEnd(low);
}

TEST_F(DialTest, ManualDiagnosisWordsEveryOutcome)
{
    std::optional<QString> answer;
    auto ask = [&](SyncDevice& device, const SyncEndpoint& endpoint) {
        answer.reset();
        device.service->connectManuallyWithDiagnosis(endpoint, [&](QString text) { answer = std::move(text); });
        spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(20));
        return answer.value_or(QStringLiteral("no answer"));
    };
    const SyncEndpoint toHigh{QStringLiteral("127.0.0.1"), high.service->listenPort.value()};
    EXPECT_EQ(ask(low, toHigh), QStringLiteral("已连接到“Tovrane 测试机”"));
    EXPECT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 1; }));

    SyncDevice stranger{QStringLiteral("77777777-2222-4000-8000-000000000007"), groupKeyOf('s'), false};
    ASSERT_TRUE(stranger.startListening());
    EXPECT_EQ(ask(stranger, toHigh), QStringLiteral("地址可达，但对方不在同一共享组。请先配对或使用同一个群组邀请码"));

    ClipboardSyncConfig off = stranger.service->config();
    off.enabled = false;
    stranger.service->apply(off);
    EXPECT_EQ(ask(stranger, toHigh), QStringLiteral("跨设备剪贴板共享未开启"));
}

}  // namespace
