#include "Base/Scheduler.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncDiscovery.h"
#include "ClipboardSync/SyncDiscoveryTestSupport.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "Platform/Linux/LinuxNetworkInterfaces.h"
#include "Platform/Sim/SimHost.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Two devices in one network namespace (tests/support/netns-run): the real interface list (lo and
// the veth pair v0/v1 on 10.77.0.0/24), real sockets on the beacon port, the beacon timer on the
// fake clock, and a third socket that reads what goes over the wire.
TEST(SyncDiscoveryInNetworkNamespace, TwoDevicesHearEachOtherOncePerBeacon)
{
    if (!qEnvironmentVariableIsSet("TOVRANE_TEST_NETNS")) GTEST_SKIP() << "runs in a network namespace of its own (label netns)";
    SimHost::Options options;
    options.networkInterfaces = std::make_unique<LinuxNetworkInterfaces>();
    SimHost::Scope sim(std::move(options));
    FakeScheduler& clock = sim->clock();
    EXPECT_EQ(SyncDiscovery::activeBroadcastAddresses(), std::vector<QString>{QStringLiteral("10.77.0.255")});

    WireSocket wire(SyncDiscovery::beaconPort, QStringLiteral("10.77.0.255"));
    ASSERT_TRUE(wire.bound());
    const DiscoveryBeacon beaconA = testBeacon(QStringLiteral("device-A"), 40001);
    const DiscoveryBeacon beaconB = testBeacon(QStringLiteral("device-B"), 40002);
    SyncNetQueue queueA(clock, QStringLiteral("a.net"));
    SyncNetQueue queueB(clock, QStringLiteral("b.net"));
    PeerLog seenByA;
    PeerLog seenByB;
    auto a = SyncDiscovery::make(
        queueA, beaconA.deviceId, [&] { return std::optional(beaconA); }, seenByA.handler());
    auto b = SyncDiscovery::make(
        queueB, beaconB.deviceId, [&] { return std::optional(beaconB); }, seenByB.handler());
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            queueA.sync([] {});
            queueB.sync([] {});
        }
    };
    // A beacons before B listens; B's first beacon reaches A.
    a->start();
    settle();
    b->start();
    settle();
    for (int i = 0; i < 3; ++i) {
        clock.advance(15);
        settle();
    }
    // Everything sent so far has been read once the marker has.
    wire.send(testBeacon(QStringLiteral("marker")));
    ASSERT_TRUE(waitUntil(
        [&] { return !seenByA.of(QStringLiteral("marker")).empty() && !seenByB.of(QStringLiteral("marker")).empty(); }));

    int fromA = 0;
    int fromB = 0;
    for (const auto& datagram : wire.drain()) {
        if (datagram.payload == SyncJson::encode(beaconA))
            ++fromA;
        else if (datagram.payload == SyncJson::encode(beaconB))
            ++fromB;
        else
            EXPECT_EQ(datagram.payload, SyncJson::encode(testBeacon(QStringLiteral("marker"))));
    }
    EXPECT_EQ(fromA, 4);
    EXPECT_EQ(fromB, 4);
    EXPECT_EQ(seenByA.of(beaconB.deviceId).size(), std::size_t(fromB));
    EXPECT_EQ(seenByB.of(beaconA.deviceId).size(), std::size_t(fromA - 1));
    EXPECT_TRUE(seenByA.of(beaconA.deviceId).empty());
    EXPECT_TRUE(seenByB.of(beaconB.deviceId).empty());
    for (const PeerLog* log : {&seenByA, &seenByB})
        for (const auto& peer : log->all()) {
            EXPECT_TRUE(peer.host == QStringLiteral("10.77.0.1") || peer.host == QStringLiteral("10.77.0.2"))
                << qPrintable(peer.host);
        }
    const auto peerB = seenByA.of(beaconB.deviceId).back();
    EXPECT_EQ(peerB.port, 40002);
    EXPECT_EQ(peerB.deviceName, beaconB.deviceName);
    // Both addresses are this machine's; the default route is absent in the namespace.
    const auto preferred = SyncDiscovery::preferredLocalIPv4();
    EXPECT_TRUE(preferred == QStringLiteral("10.77.0.1") || preferred == QStringLiteral("10.77.0.2"));
    a.reset();
    b.reset();
}

}  // namespace
