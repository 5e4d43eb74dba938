#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncDiscovery.h"
#include "ClipboardSync/SyncDiscoveryTestSupport.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimNetworkInterfaces.h"
#include "Platform/Sim/SimServiceDiscovery.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Service = SimServiceDiscovery::Service;
using TXT = ServiceDiscovery::TXTEntries;

const QString ownID = QStringLiteral("OWN-DEVICE-0001");

// One discovery object in a simulated world on the fake clock, beaconing on a port of its own to
// the simulated interface list's 127.255.255.255, with a socket beside it that reads the wire.
class DiscoveryTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();
    SimServiceDiscovery& dnssd = sim->simServiceDiscovery();
    SyncNetQueue queue{clock, QStringLiteral("discovery.net")};
    const std::uint16_t port = freeUDPPort();
    WireSocket wire{port};
    PeerLog peers;
    Locked<std::optional<DiscoveryBeacon>> ownBeacon{testBeacon(ownID)};
    std::shared_ptr<SyncDiscovery> discovery = makeDiscovery();

    std::shared_ptr<SyncDiscovery> makeDiscovery()
    {
        return SyncDiscovery::make(
            queue, ownID, [beacon = ownBeacon] { return beacon.read(); }, peers.handler(), port);
    }

    // Lets the queue run what is queued and what that work queues in turn.
    void settle()
    {
        for (int i = 0; i < 6; ++i) queue.sync([] {});
    }
    void advance(double s)
    {
        clock.advance(s);
        settle();
    }
    void startDiscovery()
    {
        discovery->start();
        settle();
    }
    // Our own beacons that reached the wire since the last look.
    int ownBeaconsOnWire()
    {
        int n = 0;
        for (const auto& d : wire.drain()) {
            auto beacon = SyncJson::decode<DiscoveryBeacon>(d.payload);
            n += beacon && beacon.value().deviceId == ownID ? 1 : 0;
        }
        return n;
    }
    // The address discovery holds as fresh for a device: a DNS-SD sighting of it, with a port of
    // its own each time so that it is a change, is reported with that address and without a probe.
    // None when the sighting has to be probed.
    std::optional<QString> freshAddressOf(const QString& id)
    {
        static std::uint16_t checkPort = 4300;
        Service s;
        s.instanceName = QStringLiteral("check-") + id;
        s.type = QStringLiteral("_vosksync._tcp");
        s.host = QStringLiteral("10.77.77.77");
        s.resolution = SimServiceDiscovery::Resolution::never;
        s.txt = SyncDiscovery::makeTXTRecord(testBeacon(id, ++checkPort));
        const int probes = dnssd.resolutionsStarted();
        const std::size_t before = peers.of(id).size();
        const auto serviceID = dnssd.publish(s);
        settle();
        std::optional<QString> host;
        const auto seen = peers.of(id);
        if (dnssd.resolutionsStarted() == probes && seen.size() == before + 1) host = seen.back().host;
        dnssd.withdraw(serviceID);
        settle();
        return host;
    }
    // Sends a marker beacon after everything sent before and waits until discovery reported it:
    // what was not reported by then was ignored.
    void sendMarkerAndWait()
    {
        static int markers = 0;
        const QString id = QStringLiteral("marker-%1").arg(++markers);
        wire.send(testBeacon(id));
        ASSERT_TRUE(waitUntil([&] { return !peers.of(id).empty(); }));
    }
};

TEST_F(DiscoveryTest, BeaconsAreCheckedAndReportedWithTheirSourceAddress)
{
    ASSERT_TRUE(wire.bound());
    startDiscovery();
    ASSERT_EQ(ownBeaconsOnWire(), 1) << "a beacon at once on start";

    struct Case {
        const char* what;
        DiscoveryBeacon beacon;
        bool reported;
    };
    DiscoveryBeacon proto2 = testBeacon(QStringLiteral("proto-2"));
    proto2.proto = 2;
    DiscoveryBeacon port0 = testBeacon(QStringLiteral("port-0"), 0);
    DiscoveryBeacon unnamed = testBeacon(QStringLiteral("unnamed"));
    unnamed.deviceName.clear();
    DiscoveryBeacon noGroup = testBeacon(QStringLiteral("no-group"));
    noGroup.groupId.clear();
    const std::vector<Case> cases{
        {"our own id", testBeacon(ownID), false},
        {"proto 2", proto2, false},
        {"tcp port 0", port0, false},
        {"empty name", unnamed, true},
        {"empty group id", noGroup, true},
    };
    for (const Case& c : cases) wire.send(c.beacon);
    // A datagram longer than the receive buffer: a valid beacon, cut, no longer decodes.
    DiscoveryBeacon longOne = testBeacon(QStringLiteral("too-long"));
    longOne.deviceName = QString(2900, QLatin1Char('x'));
    const QByteArray longDatagram = SyncJson::encode(longOne);
    ASSERT_GT(longDatagram.size(), 2048);
    wire.send(longDatagram);
    wire.send(QByteArrayLiteral("{not json"));
    wire.send(QByteArray());
    // The platform of a beacon is read leniently.
    wire.send(SyncJson::encode(testBeacon(QStringLiteral("lenient"))).replace("\"macos\"", "\"MacOS\""));
    sendMarkerAndWait();

    for (const Case& c : cases) EXPECT_EQ(peers.of(c.beacon.deviceId).size(), c.reported ? 1u : 0u) << c.what;
    EXPECT_TRUE(peers.of(QStringLiteral("too-long")).empty());
    const auto named = peers.of(QStringLiteral("unnamed"));
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].deviceName, QStringLiteral("unnamed"));
    const auto lenient = peers.of(QStringLiteral("lenient"));
    ASSERT_EQ(lenient.size(), 1u);
    DiscoveredSyncPeer expected;
    expected.deviceID = QStringLiteral("lenient");
    expected.deviceName = QStringLiteral("lenient 的电脑");
    expected.platform = SyncPlatform::macos;
    expected.groupID = QStringLiteral("group-1");
    expected.host = QStringLiteral("127.0.0.1");
    expected.port = 37219;
    expected.lastSeen = clock.wallNow();
    EXPECT_EQ(lenient[0], expected);
    EXPECT_EQ(freshAddressOf(QStringLiteral("lenient")), QStringLiteral("127.0.0.1"));
}

TEST_F(DiscoveryTest, DNSSDResultsFollowTheTXTRules)
{
    struct Case {
        const char* id;
        std::optional<TXT> txt;
        bool reported;
        QString name = {};
        SyncPlatform platform = SyncPlatform::other;
        std::uint16_t port = 0;
        bool pairing = false;
    };
    auto txt = [](const QString& id, std::vector<std::pair<QString, QByteArray>> more) {
        TXT t{{QStringLiteral("v"), "1"},       {QStringLiteral("id"), id.toUtf8()}, {QStringLiteral("gid"), "group-1"},
              {QStringLiteral("name"), "Name"}, {QStringLiteral("os"), "macos"},     {QStringLiteral("port"), "37219"},
              {QStringLiteral("pair"), "0"}};
        for (auto& [key, value] : more) {
            auto found = std::find_if(t.begin(), t.end(), [&](const auto& e) { return e.first == key; });
            if (value == "<none>") {
                if (found != t.end()) t.erase(found);
            } else if (found != t.end()) {
                found->second = value;
            } else {
                t.emplace_back(key, value);
            }
        }
        return t;
    };
    const QString k = QStringLiteral("port");
    const std::vector<Case> cases{
        {"plain", txt("plain", {}), true, "Name", SyncPlatform::macos, 37219},
        {"no-txt", std::nullopt, false},
        {"own", txt(ownID, {}), false},
        {"", txt("", {}), false},
        {"no-id", txt("x", {{QStringLiteral("id"), "<none>"}}), false},
        {"no-gid", txt("no-gid", {{QStringLiteral("gid"), "<none>"}}), false},
        {"empty-gid", txt("empty-gid", {{QStringLiteral("gid"), ""}}), false},
        {"port-0", txt("port-0", {{k, "0"}}), false},
        {"port-65536", txt("port-65536", {{k, "65536"}}), false},
        {"port-letters", txt("port-letters", {{k, "ab"}}), false},
        {"port-empty", txt("port-empty", {{k, ""}}), false},
        {"port-missing", txt("port-missing", {{k, "<none>"}}), false},
        {"port-huge", txt("port-huge", {{k, "99999999999999999999"}}), false},
        {"port-plus", txt("port-plus", {{k, "+8080"}}), true, "Name", SyncPlatform::macos, 8080},
        {"port-zeros", txt("port-zeros", {{k, "0065535"}}), true, "Name", SyncPlatform::macos, 65535},
        {"port-minus", txt("port-minus", {{k, "-1"}}), false},
        {"no-name", txt("no-name", {{QStringLiteral("name"), "<none>"}}), true, "no-name", SyncPlatform::macos, 37219},
        {"empty-name", txt("empty-name", {{QStringLiteral("name"), ""}}), true, "", SyncPlatform::macos, 37219},
        {"bad-utf8", txt("bad-utf8", {{QStringLiteral("name"), "A\xff"}}), true, QStringLiteral("A\uFFFD"), SyncPlatform::macos,
         37219},
        {"os-capital", txt("os-capital", {{QStringLiteral("os"), "MacOS"}}), true, "Name", SyncPlatform::other, 37219},
        {"os-windows", txt("os-windows", {{QStringLiteral("os"), "windows"}}), true, "Name", SyncPlatform::windows, 37219},
        {"os-missing", txt("os-missing", {{QStringLiteral("os"), "<none>"}}), true, "Name", SyncPlatform::other, 37219},
        {"pair-true", txt("pair-true", {{QStringLiteral("pair"), "true"}}), true, "Name", SyncPlatform::macos, 37219},
        {"pair-1", txt("pair-1", {{QStringLiteral("pair"), "1"}}), true, "Name", SyncPlatform::macos, 37219, true},
        {"v-2", txt("v-2", {{QStringLiteral("v"), "2"}}), true, "Name", SyncPlatform::macos, 37219},
    };
    // Each from a computer of its own: discovery keeps only a few devices per address.
    int host = 0;
    std::optional<std::pair<SimServiceDiscovery::ServiceId, Service>> first;
    for (const Case& c : cases) {
        Service s;
        s.instanceName = QStringLiteral("svc-") + QString::fromUtf8(c.id);
        s.type = QStringLiteral("_vosksync._tcp");
        s.txt = c.txt;
        s.host = QStringLiteral("192.168.7.%1").arg(++host);
        const auto id = dnssd.publish(s);
        if (!first) first.emplace(id, s);
    }
    startDiscovery();

    host = 0;
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        const auto seen = peers.of(id);
        const QString address = QStringLiteral("192.168.7.%1").arg(++host);
        if (!c.reported) {
            EXPECT_TRUE(seen.empty()) << c.id;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.id;
        EXPECT_EQ(seen[0].deviceName, c.name) << c.id;
        EXPECT_EQ(seen[0].platform, c.platform) << c.id;
        EXPECT_EQ(seen[0].port, c.port) << c.id;
        EXPECT_EQ(seen[0].pairingOpen, c.pairing) << c.id;
        EXPECT_EQ(seen[0].groupID, QStringLiteral("group-1")) << c.id;
        EXPECT_EQ(seen[0].host, address) << c.id;
    }
    // Every device reported was remembered with its address: a second later the next change of the
    // result set reports each again from what discovery knows, without a probe.
    const int probes = dnssd.resolutionsStarted();
    const std::size_t reported = peers.size();
    advance(SyncDiscovery::unchangedReportSeconds);
    dnssd.change(first->first, first->second);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), probes);
    EXPECT_EQ(peers.size(), 2 * reported);
    host = 0;
    for (const Case& c : cases) {
        const auto seen = peers.of(QString::fromUtf8(c.id));
        const QString address = QStringLiteral("192.168.7.%1").arg(++host);
        if (!c.reported) continue;
        ASSERT_EQ(seen.size(), 2u) << c.id;
        EXPECT_EQ(seen[1].host, address) << c.id;
    }
}

// Forged beacons with ever new device ids from one address: discovery keeps and reports a few
// of them, forgets them a minute after they were last seen, and the same sighting is handed on
// at most once a second.
TEST_F(DiscoveryTest, ForgedBeaconsAreBoundedPerSourceAndExpire)
{
    startDiscovery();
    LogCapture log;
    for (int i = 0; i < 200; ++i) wire.send(testBeacon(QStringLiteral("forged-%1").arg(i)));
    // The first device again, now with another port: a change, so it is reported after the flood.
    wire.send(testBeacon(QStringLiteral("forged-0"), 4000));
    ASSERT_TRUE(waitUntil([&] {
        const auto seen = peers.of(QStringLiteral("forged-0"));
        return !seen.empty() && seen.back().port == 4000;
    }));
    settle();
    EXPECT_EQ(peers.size(), SyncDiscovery::maxDevicesPerSource + 1);
    EXPECT_EQ(log.count(QStringLiteral("忽略了")), 1);
    // The refused are not kept either: were they, the flood would fill the room of every address.
    Service elsewhere;
    elsewhere.instanceName = QStringLiteral("elsewhere");
    elsewhere.type = QStringLiteral("_vosksync._tcp");
    elsewhere.host = QStringLiteral("10.1.2.3");
    elsewhere.txt = SyncDiscovery::makeTXTRecord(testBeacon(QStringLiteral("elsewhere")));
    for (int i = 200; i < int(SyncDiscovery::maxRememberedDevices) + 8; ++i)
        wire.send(testBeacon(QStringLiteral("forged-%1").arg(i)));
    wire.send(testBeacon(QStringLiteral("forged-0"), 4001));
    ASSERT_TRUE(waitUntil([&] { return peers.of(QStringLiteral("forged-0")).back().port == 4001; }));
    const auto elsewhereID = dnssd.publish(elsewhere);
    settle();
    EXPECT_EQ(peers.of(QStringLiteral("elsewhere")).size(), 1u);
    dnssd.withdraw(elsewhereID);
    settle();
    EXPECT_EQ(peers.size(), SyncDiscovery::maxDevicesPerSource + 3);

    // The same beacon within a second is not handed on again; a second later it is.
    peers.clear();
    wire.send(testBeacon(QStringLiteral("forged-1")));
    wire.send(testBeacon(QStringLiteral("forged-2"), 4000));
    ASSERT_TRUE(waitUntil([&] { return !peers.of(QStringLiteral("forged-2")).empty(); }));
    EXPECT_TRUE(peers.of(QStringLiteral("forged-1")).empty());
    advance(1);
    wire.send(testBeacon(QStringLiteral("forged-1")));
    ASSERT_TRUE(waitUntil([&] { return !peers.of(QStringLiteral("forged-1")).empty(); }));

    // A minute after they were last seen the devices are forgotten and a new one finds room.
    advance(SyncDiscovery::rememberedSeconds + 1);
    wire.send(testBeacon(QStringLiteral("real")));
    ASSERT_TRUE(waitUntil([&] { return !peers.of(QStringLiteral("real")).empty(); }));
    // All of them: the address has room for exactly as many more as it had at first, less one.
    for (std::size_t i = 1; i <= SyncDiscovery::maxDevicesPerSource; ++i)
        wire.send(testBeacon(QStringLiteral("after-%1").arg(i)));
    wire.send(testBeacon(QStringLiteral("real"), 4000));
    ASSERT_TRUE(waitUntil([&] { return peers.of(QStringLiteral("real")).back().port == 4000; }));
    for (std::size_t i = 1; i <= SyncDiscovery::maxDevicesPerSource; ++i)
        EXPECT_EQ(peers.of(QStringLiteral("after-%1").arg(i)).size(), i < SyncDiscovery::maxDevicesPerSource ? 1u : 0u) << i;
}

TEST_F(DiscoveryTest, AFreshBeaconAddressSkipsTheProbe)
{
    startDiscovery();
    wire.send(testBeacon(QStringLiteral("laptop")));
    ASSERT_TRUE(waitUntil([&] { return peers.of(QStringLiteral("laptop")).size() == 1; }));

    Service s;
    s.instanceName = QStringLiteral("laptop");
    s.type = QStringLiteral("_vosksync._tcp");
    s.host = QStringLiteral("10.9.9.9");
    s.txt = SyncDiscovery::makeTXTRecord(testBeacon(QStringLiteral("laptop"), 4000));
    advance(10);
    const int probesBefore = dnssd.resolutionsStarted();
    const auto id = dnssd.publish(s);
    settle();
    auto seen = peers.of(QStringLiteral("laptop"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].host, QStringLiteral("127.0.0.1")) << "the beacon's address, 10 s old";
    EXPECT_EQ(seen[1].port, 4000);
    EXPECT_EQ(seen[1].lastSeen, clock.wallNow());
    EXPECT_EQ(dnssd.resolutionsStarted(), probesBefore);

    // The address is not renewed by that report: 20 s after the beacon a change probes.
    advance(10);
    s.txt = SyncDiscovery::makeTXTRecord(testBeacon(QStringLiteral("laptop"), 4001));
    dnssd.change(id, s);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), probesBefore + 1);
    seen = peers.of(QStringLiteral("laptop"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].host, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(freshAddressOf(QStringLiteral("laptop")), QStringLiteral("10.9.9.9")) << "the probed address is kept";
}

TEST_F(DiscoveryTest, OneProbePerDeviceEndingAfterThreeSeconds)
{
    startDiscovery();
    Service s;
    s.instanceName = QStringLiteral("slow");
    s.type = QStringLiteral("_vosksync._tcp");
    s.resolution = SimServiceDiscovery::Resolution::never;
    s.txt = SyncDiscovery::makeTXTRecord(testBeacon(QStringLiteral("slow")));
    const auto id = dnssd.publish(s);
    settle();
    for (int i = 0; i < 3; ++i) {
        s.txt->push_back({QStringLiteral("x%1").arg(i), "changed"});
        dnssd.change(id, s);
        settle();
    }
    EXPECT_EQ(dnssd.resolutionsStarted(), 1);
    EXPECT_EQ(dnssd.resolutionsWaiting(), 1);

    advance(2.9);
    dnssd.change(id, s);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), 1) << "still probing";
    advance(0.1);
    EXPECT_EQ(dnssd.resolutionsWaiting(), 0);
    EXPECT_TRUE(peers.of(QStringLiteral("slow")).empty());

    // The next change of the result set probes again.
    dnssd.change(id, s);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), 2);

    // A probe of a run that stopped does not end the next run's probe of the same device.
    discovery->stop();
    advance(1);
    startDiscovery();
    EXPECT_EQ(dnssd.resolutionsStarted(), 3);
    advance(2);  // the earlier run's probe ends
    dnssd.change(id, s);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), 3) << "this run's probe goes on";
    advance(1);
    dnssd.change(id, s);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), 4);
}

TEST_F(DiscoveryTest, AFloodOfDeviceIDsStartsAtMostSixteenProbes)
{
    SimServiceDiscovery::ServiceId last = 0;
    Service lastService;
    for (int i = 0; i < 40; ++i) {
        Service s;
        s.instanceName = QStringLiteral("flood-%1").arg(i);
        s.type = QStringLiteral("_vosksync._tcp");
        s.resolution = SimServiceDiscovery::Resolution::never;
        s.txt = SyncDiscovery::makeTXTRecord(testBeacon(s.instanceName));
        last = dnssd.publish(s);
        lastService = s;
    }
    startDiscovery();
    EXPECT_EQ(dnssd.resolutionsStarted(), 16);
    EXPECT_EQ(dnssd.resolutionsWaiting(), 16);
    // Once they end, the next change of the result set starts as many again.
    advance(3);
    dnssd.change(last, lastService);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), 32);
}

TEST_F(DiscoveryTest, ResolvedEndpointsAndVanishedServices)
{
    startDiscovery();
    // A result whose endpoint already names its host needs no resolution.
    Service direct;
    direct.instanceName = QStringLiteral("direct");
    direct.type = QStringLiteral("_vosksync._tcp");
    direct.hostAndPortEndpoint = true;
    direct.host = QStringLiteral("::ffff:10.0.0.5");
    direct.port = 37219;
    direct.txt = SyncDiscovery::makeTXTRecord(testBeacon(QStringLiteral("direct")));
    // One whose resolution fails reports nothing and probes again on the next change.
    Service failing = direct;
    failing.instanceName = QStringLiteral("failing");
    failing.hostAndPortEndpoint = false;
    failing.resolution = SimServiceDiscovery::Resolution::fails;
    failing.txt = SyncDiscovery::makeTXTRecord(testBeacon(QStringLiteral("failing")));
    const auto directID = dnssd.publish(direct);
    const auto failingID = dnssd.publish(failing);
    settle();
    const auto seen = peers.of(QStringLiteral("direct"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().host, QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(peers.of(QStringLiteral("failing")).empty());
    const int probes = dnssd.resolutionsStarted();
    dnssd.change(directID, direct);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), probes + 1) << "the failed one is probed again";

    // A service that vanishes is no longer listed, nor probed.
    dnssd.withdraw(failingID);
    settle();
    dnssd.change(directID, direct);
    settle();
    EXPECT_EQ(dnssd.resolutionsStarted(), probes + 1);
    EXPECT_TRUE(peers.of(QStringLiteral("failing")).empty());
}

TEST_F(DiscoveryTest, BrowsingFailsOnceWithoutDaemonAndBeaconsGoOn)
{
    LogCapture log;
    dnssd.setDaemonRunning(false);
    startDiscovery();
    EXPECT_EQ(log.count(QStringLiteral("Bonjour 浏览失败：") + SimServiceDiscovery::noDaemonDescription()), 1);
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    advance(15);
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    EXPECT_EQ(log.count(QStringLiteral("Bonjour 浏览失败")), 1);

    // A daemon that goes away while browsing: logged once, beacons go on.
    discovery->stop();
    settle();
    dnssd.setDaemonRunning(true);
    startDiscovery();
    EXPECT_EQ(dnssd.runningBrowsers(), 1);
    dnssd.setDaemonRunning(false);
    settle();
    advance(15);
    EXPECT_EQ(log.count(QStringLiteral("Bonjour 浏览失败：") + SimServiceDiscovery::disconnectedDescription()), 1);
    EXPECT_EQ(ownBeaconsOnWire(), 2) << "the start's and the timer's";
    wire.send(testBeacon(QStringLiteral("peer")));
    EXPECT_TRUE(waitUntil([&] { return !peers.of(QStringLiteral("peer")).empty(); }));
}

TEST_F(DiscoveryTest, BeaconTimerFollowsTheFrequency)
{
    startDiscovery();
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    advance(14.9);
    EXPECT_EQ(ownBeaconsOnWire(), 0);
    advance(0.1);
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    EXPECT_EQ(clock.lastLeeway(), seconds(3));

    // The same value changes nothing: the next beacon stays 15 s after the last.
    advance(10);
    discovery->setHighFrequency(false);
    advance(5);
    EXPECT_EQ(ownBeaconsOnWire(), 1);

    // Switching on moves the next timed beacon to 5 s after the switch.
    advance(2);
    discovery->setHighFrequency(true);
    settle();
    EXPECT_EQ(clock.lastLeeway(), seconds(1));
    advance(4.9);
    EXPECT_EQ(ownBeaconsOnWire(), 0);
    advance(0.1);
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    discovery->triggerBroadcast();
    settle();
    EXPECT_EQ(ownBeaconsOnWire(), 1) << "at once";
    advance(5);
    EXPECT_EQ(ownBeaconsOnWire(), 1) << "the timer keeps its own rhythm";

    // No beacon from the provider: nothing is sent.
    ownBeacon.write(std::nullopt);
    discovery->triggerBroadcast();
    advance(5);
    EXPECT_EQ(ownBeaconsOnWire(), 0);
}

TEST_F(DiscoveryTest, StartStopAndFrequencyWhileStopped)
{
    const int sockets = openSockets();
    // Set while stopped, the frequency takes effect at the start.
    discovery->setHighFrequency(true);
    startDiscovery();
    discovery->start();  // a second start does nothing
    settle();
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    advance(5);
    EXPECT_EQ(ownBeaconsOnWire(), 1);

    wire.send(testBeacon(QStringLiteral("peer")));
    ASSERT_TRUE(waitUntil([&] { return !peers.of(QStringLiteral("peer")).empty(); }));
    EXPECT_EQ(freshAddressOf(QStringLiteral("peer")), QStringLiteral("127.0.0.1"));

    // Learnt addresses are forgotten with a stop.
    discovery->stop();
    startDiscovery();
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    EXPECT_EQ(freshAddressOf(QStringLiteral("peer")), std::nullopt);

    discovery->stop();
    settle();
    EXPECT_EQ(openSockets(), sockets) << "the beacon socket is closed";
    EXPECT_EQ(dnssd.runningBrowsers(), 0);
    advance(30);
    EXPECT_EQ(ownBeaconsOnWire(), 0);
    EXPECT_EQ(queue.watchCount(), 0u);
    wire.send(testBeacon(QStringLiteral("while-stopped")));

    // Rebinds the port and beacons at once, at the frequency it kept.
    startDiscovery();
    EXPECT_EQ(openSockets(), sockets + 1);
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    advance(5);
    EXPECT_EQ(ownBeaconsOnWire(), 1);
    sendMarkerAndWait();
    EXPECT_TRUE(peers.of(QStringLiteral("while-stopped")).empty());
}

TEST_F(DiscoveryTest, BroadcastListIsCachedForAMinuteOfUptime)
{
    auto& interfaces = sim->simNetworkInterfaces();
    startDiscovery();
    const int reads = interfaces.readCount();
    EXPECT_EQ(reads, 1);
    for (int i = 0; i < 3; ++i) advance(15);  // three timed beacons
    EXPECT_EQ(interfaces.readCount(), reads);
    advance(15);  // 60 s after the list was read
    EXPECT_EQ(interfaces.readCount(), reads + 1);
    discovery->triggerBroadcast();  // drops the cache
    settle();
    EXPECT_EQ(interfaces.readCount(), reads + 2);
    EXPECT_EQ(ownBeaconsOnWire(), 6);
}

TEST_F(DiscoveryTest, ReleasedRightAfterStopLeavesNothingBehind)
{
    startDiscovery();
    discovery->stop();
    discovery.reset();
    // The stop may be running on the queue while the release happens; then the queue's work holds
    // the last reference and the object ends there. Either way nothing is left once it has run.
    settle();
    EXPECT_EQ(dnssd.runningBrowsers(), 0);
    std::size_t watches = 1;
    queue.sync([&] { watches = queue.watchCount(); });
    EXPECT_EQ(watches, 0u);
    EXPECT_EQ(clock.pending(), 0u);
    // The port is free again for a socket that does not share it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The wire socket shares the port on purpose: without it, nothing may hold the port.
    wire.close();
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(DiscoveryTest, BindFailureIsLoggedAndBrowsingRuns)
{
    LogCapture log;
    // A socket that does not share the port holds it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const std::uint16_t taken = freeUDPPort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(taken);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto blocked = SyncDiscovery::make(
        queue, ownID, [] { return std::optional<DiscoveryBeacon>(testBeacon(ownID)); }, peers.handler(), taken);
    const int sockets = openSockets();
    blocked->start();
    settle();
    EXPECT_EQ(log.count(QStringLiteral("绑定 UDP 发现端口 %1 失败：errno=%2").arg(taken).arg(EADDRINUSE)), 1);
    EXPECT_EQ(openSockets(), sockets) << "the socket that failed to bind is closed";
    EXPECT_EQ(udpSocketsOnPort(taken), 1);
    EXPECT_EQ(dnssd.runningBrowsers(), 1);
    blocked.reset();
    ::close(holder);
}

TEST_F(DiscoveryTest, TwoProgramsInOneWorldSeeEachOthersAdvertisement)
{
    DiscoveryBeacon other = testBeacon(QStringLiteral("ABCDEF0123456789-other"), 40000);
    other.pairingOpen = true;
    auto advertisement = sim->host().serviceDiscovery().advertise(other.deviceId.left(12), QStringLiteral("_vosksync._tcp"),
                                                                  other.tcpPort, SyncDiscovery::makeTXTRecord(other));
    // A second advertisement under the same name takes the next one.
    auto clash = sim->host().serviceDiscovery().advertise(other.deviceId.left(12), QStringLiteral("_vosksync._tcp"), 1,
                                                          SyncDiscovery::makeTXTRecord(testBeacon(ownID)));
    EXPECT_EQ(advertisement->currentName(), QStringLiteral("ABCDEF012345"));
    EXPECT_EQ(clash->currentName(), QStringLiteral("ABCDEF012345 #2"));
    startDiscovery();
    auto seen = peers.of(other.deviceId);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].port, 40000);
    EXPECT_TRUE(seen[0].pairingOpen);
    EXPECT_EQ(seen[0].host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(peers.of(ownID).empty());

    // A changed advertisement is announced again.
    other.pairingOpen = false;
    advertisement->update(other.deviceId.left(12), SyncDiscovery::makeTXTRecord(other));
    settle();
    seen = peers.of(other.deviceId);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].pairingOpen);
    advertisement.reset();
    EXPECT_EQ(dnssd.services().size(), 1u);
}

// The static choices, from the interface list alone.

NetworkInterfaces::Address entry(const char* name, const char* ipv4, std::optional<QString> broadcast = std::nullopt)
{
    return SimNetworkInterfaces::interface(QString::fromLatin1(name), QString::fromLatin1(ipv4), std::move(broadcast));
}

TEST(SyncDiscoveryStatics, BroadcastAddressesOfActiveInterfaces)
{
    SimHost::Scope sim;
    auto& interfaces = sim->simNetworkInterfaces();
    auto down = entry("eth1", "192.168.2.5", QStringLiteral("192.168.2.255"));
    down.running = false;
    auto loop = entry("eth9", "127.0.0.2", QStringLiteral("127.255.255.255"));
    loop.loopback = true;
    struct Case {
        const char* what;
        std::optional<std::vector<NetworkInterfaces::Address>> list;
        std::vector<QString> expected;
    };
    const QString all = QStringLiteral("255.255.255.255");
    const std::vector<Case> cases{
        {"unreadable list", std::nullopt, {all}},
        {"no broadcast address", std::vector{entry("eth0", "192.168.1.5")}, {all}},
        {"zero address", std::vector{entry("eth0", "192.168.1.5", QStringLiteral("0.0.0.0"))}, {all}},
        {"skipped names and flags",
         std::vector{
             entry("lo", "127.0.0.1", QStringLiteral("127.255.255.255")), entry("tun0", "10.8.0.2", QStringLiteral("10.8.0.255")),
             entry("tap1", "10.9.0.2", QStringLiteral("10.9.0.255")), entry("wg0", "10.7.0.2", QStringLiteral("10.7.0.255")),
             entry("tailscale0", "100.64.0.2", QStringLiteral("100.64.0.255")), down, loop},
         {all}},
        {"kept and merged",
         std::vector{entry("enp3s0", "192.168.1.5", QStringLiteral("192.168.1.255")),
                     entry("wlp2s0", "192.168.1.6", QStringLiteral("192.168.1.255")),
                     entry("ztabc", "10.147.17.3", QStringLiteral("10.147.17.255"))},
         {QStringLiteral("10.147.17.255"), QStringLiteral("192.168.1.255")}},
    };
    for (const Case& c : cases) {
        interfaces.setAddresses(c.list);
        auto got = SyncDiscovery::activeBroadcastAddresses();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(SyncDiscoveryStatics, PreferredLocalAddressByInterfaceRank)
{
    SimHost::Scope sim;
    auto& interfaces = sim->simNetworkInterfaces();
    auto loop = entry("lo", "127.0.0.1");
    loop.loopback = true;
    auto down = entry("eth0", "192.168.9.9");
    down.up = false;
    struct Case {
        const char* what;
        std::optional<QString> defaultRoute;
        std::optional<std::vector<NetworkInterfaces::Address>> list;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"default route with only a link-local address", QStringLiteral("eno1"),
         std::vector{entry("eno1", "169.254.10.1"), entry("enp3s0", "192.168.1.5")}, QStringLiteral("192.168.1.5")},
        {"tunnel listed first", std::nullopt, std::vector{entry("tun0", "10.8.0.2"), entry("eth0", "192.168.1.5")},
         QStringLiteral("192.168.1.5")},
        {"default route first", QStringLiteral("wg0"), std::vector{entry("eth0", "192.168.1.5"), entry("wg0", "10.7.0.2")},
         QStringLiteral("10.7.0.2")},
        {"virtual before others", std::nullopt, std::vector{entry("docker0", "172.17.0.1"), entry("zt0", "10.147.17.3")},
         QStringLiteral("10.147.17.3")},
        {"stable within a rank", std::nullopt, std::vector{entry("wlp2s0", "192.168.1.6"), entry("eth0", "192.168.1.5")},
         QStringLiteral("192.168.1.6")},
        {"loopback and down skipped", std::nullopt, std::vector{loop, down}, std::nullopt},
        {"unreadable", std::nullopt, std::nullopt, std::nullopt},
        {"empty", std::nullopt, std::vector<NetworkInterfaces::Address>{}, std::nullopt},
    };
    for (const Case& c : cases) {
        interfaces.setDefaultRouteInterface(c.defaultRoute);
        interfaces.setAddresses(c.list);
        EXPECT_EQ(SyncDiscovery::preferredLocalIPv4(), c.expected) << c.what;
    }
}

TEST(SyncDiscoveryStatics, TXTRecordOfABeacon)
{
    DiscoveryBeacon beacon = testBeacon(QStringLiteral("DEV-1"), 37219);
    beacon.platform = SyncPlatform::windows;
    beacon.pairingOpen = true;
    const TXT expected{{QStringLiteral("v"), "1"},         {QStringLiteral("id"), "DEV-1"},
                       {QStringLiteral("gid"), "group-1"}, {QStringLiteral("name"), "DEV-1 的电脑"},
                       {QStringLiteral("os"), "windows"},  {QStringLiteral("port"), "37219"},
                       {QStringLiteral("pair"), "1"}};
    EXPECT_EQ(SyncDiscovery::makeTXTRecord(beacon), expected);

    // The name is cut to 64 characters as the user sees them.
    const QString hand = QStringLiteral("\U0001F44B\U0001F3FD");
    beacon.deviceName = hand.repeated(70);
    const TXT record = SyncDiscovery::makeTXTRecord(beacon);
    EXPECT_EQ(record[3].second, hand.repeated(64).toUtf8());
    beacon.pairingOpen = false;
    EXPECT_EQ(SyncDiscovery::makeTXTRecord(beacon)[6].second, QByteArray("0"));
}

TEST(ServiceDiscoveryTXT, EntriesOnTheWireAreBounded)
{
    const QByteArray longValue(300, 'a');
    const auto parsed = ServiceDiscovery::parseTXTStrings({"id=abc", "flag", "=novalue", "name=", "x=" + longValue});
    const TXT expected{{QStringLiteral("id"), "abc"},
                       {QStringLiteral("flag"), ""},
                       {QStringLiteral("name"), ""},
                       {QStringLiteral("x"), QByteArray(253, 'a')}};
    EXPECT_EQ(parsed, expected);
    // Written entries are cut before a character that would cross the limit.
    const auto strings = ServiceDiscovery::txtStrings({{QStringLiteral("name"), QStringLiteral("é").repeated(200).toUtf8()}});
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].size(), 5 + 2 * 125);
    EXPECT_TRUE(QString::fromUtf8(strings[0]).endsWith(QStringLiteral("é")));
}

}  // namespace
