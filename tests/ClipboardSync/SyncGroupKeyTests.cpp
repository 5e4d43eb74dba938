#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "ClipboardSync/SyncSessionTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

namespace {

class GroupKeyTest : public SessionTest {
protected:
    void connectAll(SyncDevice& third)
    {
        dialAndAttach(high, low);
        dialAndAttach(third, low);
        ASSERT_TRUE(spinUntil([&] { return low.service->connectedPeers.value().size() == 2; }));
    }
    std::optional<QString> diagnose(SyncDevice& from, SyncDevice& to)
    {
        std::optional<QString> answer;
        from.service->connectManuallyWithDiagnosis({QStringLiteral("127.0.0.1"), to.service->listenPort.value()},
                                                   [&](QString text) { answer = std::move(text); });
        spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(20));
        return answer;
    }
};

TEST_F(GroupKeyTest, RemovingADeviceRotatesTheKeyForTheOthersAndLocksItOut)
{
    SyncDevice third{sessionIdThird, groupKeyOf('k'), false};
    ASSERT_TRUE(third.startListening());
    connectAll(third);
    low.service->removeAndRotatePeer(sessionIdThird);
    EXPECT_EQ(low.service->connectedPeers.value().size(), 1u);
    ASSERT_EQ(low.service->knownPeers.value().size(), 1u);
    EXPECT_EQ(low.service->knownPeers.value().front().deviceID, sessionIdHigh);
    EXPECT_EQ(low.service->identity().groupKey, groupKeyOf('k'));  // in force only after the pause
    // The new key is on disk before any device hears of it.
    const QByteArray newKey = low.store->loadOrCreate().groupKey;
    EXPECT_NE(newKey, groupKeyOf('k'));
    EXPECT_EQ(newKey.size(), 32);
    EXPECT_EQ(low.store->loadOrCreate().revokedDeviceIDs, QStringList{sessionIdThird});

    // The high device takes the key from its group_rotate; the removed one is told nothing. The
    // low device takes it 150 ms after the send has completed, which it may learn only after the
    // high one has read the message: the pause is the shortest timer then.
    ASSERT_TRUE(spinUntil([&] { return high.service->identity().groupKey == newKey; }));
    EXPECT_EQ(high.service->identity().revokedDeviceIDs, QStringList{sessionIdThird});
    EXPECT_EQ(third.service->identity().groupKey, groupKeyOf('k'));
    ASSERT_TRUE(spinUntil([&] { return clock.nextDueIn() <= seconds(LiveClipboardSyncService::rotationPauseSeconds); }));
    clock.advance(0.14);
    EXPECT_EQ(low.service->identity().groupKey, groupKeyOf('k'));
    clock.advance(0.01);
    ASSERT_TRUE(spinUntil([&] { return low.service->identity().groupKey == newKey; }));
    // Both dial each other again with the new key.
    EXPECT_TRUE(spinUntil(
        [&] { return low.service->connectedPeers.value().size() == 1 && high.service->connectedPeers.value().size() == 1; }));
    EXPECT_EQ(high.service->connectedPeers.value().front().deviceID, sessionIdLow);

    // The removed device is refused: with the old key as another group, with the new one as revoked.
    EXPECT_EQ(diagnose(third, low), QStringLiteral("地址可达，但对方不在同一共享组。请先配对或使用同一个群组邀请码"));
    third.service->joinWithInviteCode(VoskSyncCrypto::encodeInviteCode(newKey, std::nullopt));
    EXPECT_EQ(diagnose(third, low), QStringLiteral("对方已移除本设备，需要重新配对才能加入"));
}

TEST_F(GroupKeyTest, RemovingWhileAloneStillRotatesAndKeepsNoDuplicateRevocation)
{
    low.service->removeAndRotatePeer(sessionIdHigh);
    low.service->removeAndRotatePeer(sessionIdHigh);
    clock.advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return low.service->identity().groupKey != groupKeyOf('k'); }));
    EXPECT_EQ(low.service->identity().revokedDeviceIDs, QStringList{sessionIdHigh});
    EXPECT_EQ(low.store->loadOrCreate().groupKey, low.service->identity().groupKey);
    EXPECT_EQ(low.store->loadOrCreate().revokedDeviceIDs, QStringList{sessionIdHigh});
}

TEST_F(GroupKeyTest, AnInviteCodeBringsAStrangerIntoTheGroup)
{
    SyncDevice stranger{QStringLiteral("77777777-2222-4000-8000-000000000007"), groupKeyOf('s'), false};
    ASSERT_TRUE(stranger.startListening());
    EXPECT_FALSE(stranger.service->joinWithInviteCode(QStringLiteral("not a code")).has_value());
    EXPECT_EQ(stranger.service->identity().groupKey, groupKeyOf('s'));

    const QString hint = QStringLiteral("127.0.0.1:%1").arg(high.service->listenPort.value());
    EXPECT_EQ(stranger.service->joinWithInviteCode(VoskSyncCrypto::encodeInviteCode(groupKeyOf('k'), hint)), hint);
    EXPECT_EQ(stranger.service->identity().groupKey, groupKeyOf('k'));
    EXPECT_EQ(stranger.store->loadOrCreate().groupKey, groupKeyOf('k'));
    ASSERT_TRUE(spinUntil([&] { return stranger.service->connectedPeers.value().size() == 1; }));
    EXPECT_EQ(stranger.service->connectedPeers.value().front().deviceID, sessionIdHigh);

    // A member's own code carries its key.
    const auto decoded = VoskSyncCrypto::decodeInviteCode(low.service->makeInviteCode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->groupKey, groupKeyOf('k'));
}

TEST_F(GroupKeyTest, ForgettingKnownDevicesEmptiesTheListAndTheFile)
{
    dialAndAttach(high, low);
    ASSERT_TRUE(spinUntil([&] { return low.service->knownPeers.value().size() == 1; }));
    low.service->forgetKnownPeers();
    EXPECT_TRUE(low.service->knownPeers.value().empty());
    EXPECT_TRUE(low.store->loadOrCreate().knownPeers.empty());
}

}  // namespace
