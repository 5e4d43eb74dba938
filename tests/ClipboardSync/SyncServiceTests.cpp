#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncDiscoveryTestSupport.h"
#include "ClipboardSync/SyncServiceTestSupport.h"
#include "Platform/Sim/SimNetworkInterfaces.h"
#include "Platform/Sim/SimServiceDiscovery.h"
#include "Shared/Localization.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace {

const QString serviceIdA = QStringLiteral("aaaaaaaa-1111-4000-8000-000000000001");
const QString serviceIdB = QStringLiteral("bbbbbbbb-1111-4000-8000-000000000002");

class SyncServiceTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
    FakeScheduler& clock = sim->clock();

    static ClipboardSyncConfig enabled(std::uint16_t port)
    {
        ClipboardSyncConfig config;
        config.enabled = true;
        config.listenPort = port;
        return config;
    }
    // The TXT record of this device's advertisement in the simulated registry.
    std::optional<SimServiceDiscovery::Service> advertised()
    {
        for (const auto& service : sim->simServiceDiscovery().services())
            if (service.advertisedHere) return service;
        return std::nullopt;
    }
    static QString txtValue(const SimServiceDiscovery::Service& service, const char* key)
    {
        for (const auto& [k, v] : service.txt.value_or(ServiceDiscovery::TXTEntries{}))
            if (k == QLatin1String(key)) return QString::fromUtf8(v);
        return {};
    }
    // The type and bytes of the next sealed message on a session; none when it ended.
    static std::pair<QString, QByteArray> sessionMessage(SyncConnection& connection)
    {
        auto got = std::make_shared<Outcome<SyncExpected<QByteArray, SyncConnection::ConnectionError>>>();
        connection.receiveRawPacket(true, 10.0, [got](auto result) { got->set(std::move(result)); });
        spinUntil([&] { return got->arrived(); });
        const auto packet = got->wait(std::chrono::milliseconds(1));
        if (!packet || !packet->ok()) return {};
        const auto frame = SyncFrame::decode(packet->value());
        const auto* json = frame ? std::get_if<SyncFrame::json>(&frame.value().value) : nullptr;
        const auto envelope = json ? SyncControlEnvelope::route(json->bytes).toOptional() : std::nullopt;
        if (!envelope) return {};
        return {envelope->type, json->bytes};
    }
    // Our own beacons that reached the wire since the last look.
    static std::vector<DiscoveryBeacon> beaconsOn(WireSocket& wire, const QString& deviceID)
    {
        std::vector<DiscoveryBeacon> out;
        for (const auto& d : wire.drain()) {
            auto beacon = SyncJson::decode<DiscoveryBeacon>(d.payload);
            if (beacon && beacon.value().deviceId == deviceID) out.push_back(beacon.value());
        }
        return out;
    }
};

TEST_F(SyncServiceTest, ANewServicePublishesItsIdentityAndCacheSizeAndOpensNothing)
{
    // A service ended by an earlier test leaves a connection it accepted as it ended for the main
    // thread to close; that runs first, so that the sockets counted are this service's alone.
    QCoreApplication::sendPostedEvents();
    const int socketsBefore = openSocketCount();
    const std::size_t timersBefore = clock.pending();
    KnownSyncPeer known;
    known.deviceID = serviceIdB;
    known.deviceName = QStringLiteral("书房的电脑");
    known.lastHost = QStringLiteral("192.168.1.9");
    known.lastPort = 37219;
    TempFolder cacheFolder;
    {
        QFile file(cacheFolder.file(QStringLiteral("held.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
    }
    SyncDevice device(serviceIdA, groupKeyOf('k'), true, [&](SyncIdentity& identity) { identity.knownPeers = {known}; });
    device.service = std::make_unique<LiveClipboardSyncService>(LiveClipboardSyncService::Facilities::ofHost(), device.store,
                                                                std::make_shared<SyncCacheManager>(cacheFolder.path()), true,
                                                                SyncPlatform::macos);
    LiveClipboardSyncService& service = *device.service;
    EXPECT_FALSE(service.isRunning.value());
    EXPECT_FALSE(service.isPaused.value());
    EXPECT_EQ(service.listenPort.value(), 0);
    EXPECT_TRUE(service.connectedPeers.value().empty());
    EXPECT_TRUE(service.discoveredPeers.value().empty());
    EXPECT_EQ(service.knownPeers.value(), std::vector<KnownSyncPeer>{known});
    EXPECT_FALSE(service.activePairing.value() || service.pairingWindowUntil.value() || service.statusMessage.value());
    EXPECT_EQ(service.identity().deviceID, serviceIdA);
    EXPECT_EQ(service.config(), ClipboardSyncConfig());
    EXPECT_TRUE(spinUntil([&] { return service.cacheBytes.value() == 1234; }));
    EXPECT_EQ(openSocketCount(), socketsBefore);
    EXPECT_EQ(clock.pending(), timersBefore);
    EXPECT_FALSE(service.beaconSnapshot());
}

TEST_F(SyncServiceTest, ApplyStartsRestartsReadvertisesOrStopsAsTheSectionChanged)
{
    const std::uint16_t udp = freeUDPPort();
    WireSocket wire(udp);
    SyncDevice device(serviceIdA, groupKeyOf('k'), true, {}, udp);
    LiveClipboardSyncService& service = *device.service;

    // Off while stopped: only the stored section changes, and no socket is opened.
    ClipboardSyncConfig off;
    off.deviceName = QStringLiteral("客厅");
    const int socketsBefore = openSocketCount();
    service.apply(off);
    device.settleQueue();
    EXPECT_EQ(service.config(), off);
    EXPECT_FALSE(service.isRunning.value());
    EXPECT_EQ(openSocketCount(), socketsBefore);
    EXPECT_EQ(service.sessionUpkeep().dialRounds(), 0);

    // A port while stopped: starts on it, and prunes the cache to the budget of 2 GiB (an older
    // pull beside a newer one of the whole budget goes).
    constexpr std::int64_t mebibyte = 1'048'576;
    const QString root = device.cache->rootDirectory();
    ASSERT_TRUE(putCachedItem(root, QStringLiteral("OLDER"), mebibyte, std::chrono::hours(2)));
    ASSERT_TRUE(putCachedItem(root, QStringLiteral("NEWER"), 2048 * mebibyte, std::chrono::hours(1)));
    service.cacheBytes = -1;
    const std::uint16_t first = freeTCPPort();
    service.apply(enabled(first));
    ASSERT_TRUE(spinUntil([&] { return service.listenPort.value() == first; }));
    EXPECT_TRUE(service.isRunning.value());
    EXPECT_TRUE(spinUntil([&] { return service.cacheBytes.value() == 2048 * mebibyte; }));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/OLDER")));
    ASSERT_TRUE(advertised());
    EXPECT_EQ(advertised()->instanceName, serviceIdA.left(12));
    EXPECT_EQ(advertised()->port, first);

    // Another port while running: a restart, listening on the new one and no longer on the first.
    const std::uint16_t second = freeTCPPort();
    service.apply(enabled(second));
    ASSERT_TRUE(spinUntil([&] { return service.listenPort.value() == second; }));
    device.settleQueue();
    EXPECT_FALSE(RawPeer(first).connected());
    EXPECT_EQ(advertised()->port, second);

    // A device in session with this one, played by the test.
    SyncNetQueue peerQueue(clock);
    AnsweringPeer peer(peerQueue, serviceIdB, groupKeyOf('k'));
    std::optional<LiveClipboardSyncService::DialResult> dialled;
    service.openAuthenticatedConnection(peer.endpoint(), HandshakeMode::sync, 8.0,
                                        [&](auto result) { dialled = std::move(result); });
    const auto taken = peer.take();
    ASSERT_TRUE(taken && taken->mode == HandshakeMode::sync);
    ASSERT_TRUE(spinUntil([&] { return dialled.has_value(); }));
    const auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&*dialled);
    ASSERT_TRUE(success);
    service.attachSyncSession(serviceIdB, success->ack.deviceName, success->ack.platform, QStringLiteral("127.0.0.1"),
                              peer.port(), true, success->connection);
    const std::shared_ptr<SyncConnection> heard = taken->connection;
    ASSERT_EQ(sessionMessage(*heard).first, QStringLiteral("peer_update"));  // the one of the attachment

    // Only a new name: advertised again, one peer update, one beacon at once, no restart (which
    // would end the session).
    device.settleQueue();
    beaconsOn(wire, serviceIdA);
    ClipboardSyncConfig renamed = enabled(second);
    renamed.deviceName = QStringLiteral("  书房 ");
    service.apply(renamed);
    device.settleQueue();
    EXPECT_EQ(service.listenPort.value(), second);
    EXPECT_EQ(txtValue(*advertised(), "name"), QStringLiteral("书房"));
    const auto update = sessionMessage(*heard);
    ASSERT_EQ(update.first, QStringLiteral("peer_update"));
    EXPECT_EQ(SyncJson::decode<PeerUpdateMessage>(update.second).value().deviceName, QStringLiteral("书房"));
    heard->sendEncryptedJSON(PingMessage{QStringLiteral("ping"), 1}, [](std::optional<SyncConnection::SendError>) {});
    EXPECT_EQ(sessionMessage(*heard).first, QStringLiteral("pong"));  // no second update before it
    ASSERT_TRUE(waitUntil([&] { return wire.bound(); }));
    std::vector<DiscoveryBeacon> sent;
    waitUntil(
        [&] {
            for (auto& b : beaconsOn(wire, serviceIdA)) sent.push_back(b);
            return !sent.empty();
        },
        std::chrono::seconds(2));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().deviceName, QStringLiteral("书房"));
    EXPECT_EQ(sent.front().tcpPort, second);

    // The same addresses in another order count as a change.
    ClipboardSyncConfig peers = renamed;
    peers.manualPeers = {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")};
    service.apply(peers);
    const int dials = service.sessionUpkeep().dialRounds();
    peers.manualPeers = {QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2")};
    service.apply(peers);
    EXPECT_EQ(service.sessionUpkeep().dialRounds(), dials + 1);
    service.apply(peers);
    EXPECT_EQ(service.sessionUpkeep().dialRounds(), dials + 1);
    // Still no restart: the session answers.
    heard->sendEncryptedJSON(PingMessage{QStringLiteral("ping"), 2}, [](std::optional<SyncConnection::SendError>) {});
    for (auto message = sessionMessage(*heard);; message = sessionMessage(*heard)) {
        ASSERT_FALSE(message.first.isEmpty());
        if (message.first == QLatin1String("pong")) break;
    }
    EXPECT_EQ(service.listenPort.value(), second);

    // Off while running: stopped, the known peers kept.
    peers.enabled = false;
    service.apply(peers);
    EXPECT_FALSE(service.isRunning.value());
    EXPECT_EQ(service.listenPort.value(), 0);
    EXPECT_FALSE(service.localAddressDisplay());
    EXPECT_FALSE(advertised());
    EXPECT_FALSE(service.peerDiscovery().active());
}

TEST_F(SyncServiceTest, ABlankNameShowsTheComputersNameAndWithoutOneMac)
{
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    ClipboardSyncConfig config = enabled(freeTCPPort());
    config.deviceName = QStringLiteral(" \t\n ");
    device.service->apply(config);
    ASSERT_TRUE(spinUntil([&] { return device.service->listenPort.value() != 0; }));
    EXPECT_EQ(device.service->beaconSnapshot()->deviceName, QStringLiteral("Tovrane 测试机"));

    sim->simNetworkInterfaces().setLocalizedHostName(QStringLiteral("  "));
    device.service->refreshBeaconSnapshot();
    EXPECT_EQ(device.service->beaconSnapshot()->deviceName, QStringLiteral("Mac"));
    EXPECT_EQ(device.service->localAddressDisplay(), QStringLiteral("127.0.0.1:%1").arg(device.service->listenPort.value()));

    // The hello carries the same name.
    LoopbackListener fake;
    device.service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), fake.port()}, HandshakeMode::sync, 8.0,
                                                [](LiveClipboardSyncService::DialResult) {});
    RawPeer server(fake.accept());
    const auto hello = server.readPacket();
    ASSERT_TRUE(hello);
    EXPECT_EQ(SyncJson::decode<SyncHelloMessage>(*hello).value().deviceName, QStringLiteral("Mac"));
    EXPECT_EQ(SyncJson::decode<SyncHelloMessage>(*hello).value().platform, SyncPlatform::macos);
}

TEST_F(SyncServiceTest, ABusyPortFallsBackOnceToAPortTheSystemChooses)
{
    // Someone else holds the configured port on every address.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t busy = ntohs(address.sin_port);

    LogCapture log;
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    device.service->apply(enabled(busy));
    ASSERT_TRUE(spinUntil([&] { return device.service->listenPort.value() != 0; }));
    EXPECT_NE(device.service->listenPort.value(), busy);
    EXPECT_FALSE(device.service->statusMessage.value());
    EXPECT_EQ(log.count(QStringLiteral("剪贴板共享监听失败（端口 %1）").arg(busy)), 1);
    EXPECT_EQ(log.count(QStringLiteral("剪贴板共享监听已就绪，端口 %1").arg(device.service->listenPort.value())), 1);
    // The fallback listener really answers.
    RawPeer peer(device.service->listenPort.value());
    EXPECT_TRUE(peer.connected());
    ::close(holder);
}

TEST_F(SyncServiceTest, AListenerThatCannotBeMadeAtAllShowsTheStatusText)
{
    // The system refuses every listening socket.
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    std::vector<std::uint16_t> tried;
    auto facilities = LiveClipboardSyncService::Facilities::ofHost();
    facilities.openListener = [&](SyncNetQueue&, std::uint16_t port) {
        tried.push_back(port);
        return SyncExpected<std::shared_ptr<SyncListener>, QString>(QStringLiteral("Operation not permitted"));
    };
    device.remakeService(std::move(facilities));
    const std::uint16_t port = freeTCPPort();
    device.service->apply(enabled(port));
    EXPECT_EQ(tried, (std::vector<std::uint16_t>{port, 0}));
    EXPECT_EQ(device.service->statusMessage.value(), L("本地网络监听失败，请检查系统“本地网络”权限"));
    EXPECT_TRUE(device.service->isRunning.value());
    EXPECT_EQ(device.service->listenPort.value(), 0);

    // Port 0 asked for: no second attempt.
    device.service->apply(ClipboardSyncConfig{});
    tried.clear();
    device.service->apply(enabled(0));
    EXPECT_EQ(tried, (std::vector<std::uint16_t>{0}));
}

TEST_F(SyncServiceTest, AFailedListenerFallsBackAndAReplacedListenersLateNewsChangeNothing)
{
    LogCapture log;
    // The listeners the service opens, held by the test too, so that it can make one of them report
    // a failure (a listening socket the system takes away) and speak again once replaced.
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    std::vector<std::shared_ptr<SyncListener>> opened;
    auto facilities = LiveClipboardSyncService::Facilities::ofHost();
    facilities.openListener = [&](SyncNetQueue& queue, std::uint16_t port) {
        auto listener = SyncListener::create(queue, port);
        if (listener) opened.push_back(listener.value());
        return listener;
    };
    device.remakeService(std::move(facilities));
    const std::uint16_t port = freeTCPPort();
    device.service->apply(enabled(port));
    ASSERT_TRUE(spinUntil([&] { return device.service->listenPort.value() == port; }));
    ASSERT_EQ(opened.size(), 1u);
    const auto first = opened[0];

    // The running listener fails: one fallback to a port of the system's choice.
    first->reportStateForTesting({SyncListener::StateEvent::failed, 0, QStringLiteral("network down")});
    ASSERT_TRUE(spinUntil([&] { return device.service->listenPort.value() != port; }));
    EXPECT_EQ(log.count(QStringLiteral("剪贴板共享监听失败（端口 %1）：network down").arg(port)), 1);
    ASSERT_EQ(opened.size(), 2u);
    const auto second = opened[1];
    const std::uint16_t fallback = device.service->listenPort.value();
    EXPECT_TRUE(RawPeer(fallback).connected());

    // The first listener speaks again: ignored.
    first->reportStateForTesting({SyncListener::StateEvent::ready, 1234, {}});
    first->reportStateForTesting({SyncListener::StateEvent::failed, 0, QStringLiteral("late")});
    device.settle();  // both reports have reached the service
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(device.service->listenPort.value(), fallback);
    EXPECT_FALSE(device.service->statusMessage.value());
    EXPECT_TRUE(RawPeer(fallback).connected());

    // The fallback fails too: no third listener, the status text, and the fallback closed.
    second->reportStateForTesting({SyncListener::StateEvent::failed, 0, QStringLiteral("again")});
    ASSERT_TRUE(spinUntil([&] { return device.service->statusMessage.value().has_value(); }));
    device.settle();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(RawPeer(fallback).connected());
}

TEST_F(SyncServiceTest, SleepStopsDiscoveryAndTheLoopAndWakeResumesThemWithoutTouchingConnections)
{
    const std::uint16_t udp = freeUDPPort();
    SyncDevice a(serviceIdA, groupKeyOf('k'), true, {}, udp);
    // Discovery runs while its beacon socket holds the port and it browses DNS-SD.
    auto discoveryRunning = [&] {
        a.settleQueue();
        const int sockets = udpSocketsOnPort(udp);
        const int browsers = sim->simServiceDiscovery().runningBrowsers();
        EXPECT_EQ(sockets, browsers);
        return sockets == 1 && browsers == 1;
    };

    // Started while asleep: listens and dials, no discovery.
    a.service->setAsleep(true);
    ASSERT_TRUE(a.startListening());
    EXPECT_FALSE(a.service->peerDiscovery().active());
    EXPECT_EQ(a.service->sessionUpkeep().dialRounds(), 1);
    a.service->apply(ClipboardSyncConfig{});
    a.service->setAsleep(false);
    ASSERT_TRUE(a.startListening());
    ASSERT_TRUE(a.service->peerDiscovery().active());
    a.settleQueue();
    EXPECT_TRUE(discoveryRunning());

    // A live authenticated connection, dialled on the device's network queue.
    SyncNetQueue peerQueue(clock);
    AnsweringPeer peer(peerQueue, serviceIdB, groupKeyOf('k'));
    std::optional<LiveClipboardSyncService::DialResult> result;
    a.service->openAuthenticatedConnection(peer.endpoint(), HandshakeMode::sync, 8.0, [&](auto r) { result = std::move(r); });
    auto taken = peer.take();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<SyncHandshake::Outgoing::Success>(*result));
    auto dialled = std::get<SyncHandshake::Outgoing::Success>(*result).connection;
    auto answered = taken->connection;

    a.service->handleWillSleep();
    a.settleQueue();
    EXPECT_TRUE(a.service->asleep());
    EXPECT_FALSE(discoveryRunning());
    EXPECT_FALSE(a.service->sessionUpkeep().loopRunning());
    const int dials = a.service->sessionUpkeep().dialRounds();
    clock.advance(60);
    EXPECT_EQ(a.service->sessionUpkeep().dialRounds(), dials);

    // Wake, as the application does it.
    a.service->setAsleep(false);
    a.service->startDiscovery();
    a.service->startMaintenanceLoop();
    a.service->connectConfiguredPeers();
    a.settleQueue();
    EXPECT_TRUE(discoveryRunning());
    EXPECT_TRUE(a.service->sessionUpkeep().loopRunning());
    clock.advance(20);
    EXPECT_EQ(a.service->sessionUpkeep().dialRounds(), dials + 2);
    EXPECT_TRUE(RawPeer(a.service->listenPort.value()).connected());

    Outcome<std::optional<SyncConnection::SendError>> sent;
    dialled->sendEncryptedJSON(PingMessage{QStringLiteral("ping"), 5}, sent.callback());
    Outcome<SyncExpected<QByteArray, SyncConnection::ConnectionError>> got;
    answered->receiveRawPacket(true, 5.0, got.callback());
    ASSERT_TRUE(got.wait());
    EXPECT_TRUE(got.wait()->ok());
    EXPECT_TRUE(sent.wait());
    dialled.reset();
    answered.reset();
}

TEST_F(SyncServiceTest, TheLoopDropsDevicesNotHeardForMoreThan45Seconds)
{
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    ASSERT_TRUE(device.startListening());
    auto sighting = [&](const QString& id, double secondsAgo) {
        DiscoveredSyncPeer peer;
        peer.deviceID = id;
        peer.deviceName = id;
        peer.lastSeen = clock.wallNow() - seconds(secondsAgo);
        return peer;
    };
    device.service->handleDiscoveredPeer(sighting(QStringLiteral("stays"), 25.0));
    device.service->handleDiscoveredPeer(sighting(QStringLiteral("goes"), 25.1));
    device.service->handleDiscoveredPeer(sighting(serviceIdA, 0));  // never ourselves
    ASSERT_EQ(device.service->discoveredPeers.value().size(), 2u);
    const int dials = device.service->sessionUpkeep().dialRounds();
    clock.advance(19.9);
    EXPECT_EQ(device.service->discoveredPeers.value().size(), 2u);
    clock.advance(0.1);
    ASSERT_EQ(device.service->discoveredPeers.value().size(), 1u);
    EXPECT_EQ(device.service->discoveredPeers.value().front().deviceID, QStringLiteral("stays"));
    EXPECT_EQ(device.service->sessionUpkeep().dialRounds(), dials + 1);
    clock.advance(20);
    EXPECT_TRUE(device.service->discoveredPeers.value().empty());

    // Stopped, the loop ends by itself.
    device.service->apply(ClipboardSyncConfig{});
    EXPECT_FALSE(device.service->sessionUpkeep().loopRunning());
    clock.advance(60);
    EXPECT_EQ(device.service->sessionUpkeep().dialRounds(), dials + 2);
}

TEST_F(SyncServiceTest, IdleHandshakesAreCappedPerHostUntilTheirTimeRunsOut)
{
    LogCapture log;
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    ASSERT_TRUE(device.startListening());
    const std::uint16_t port = device.service->listenPort.value();
    // Eight let in, the ninth refused.
    auto idle = fillHandshakeSlots(port, LiveClipboardSyncService::maxHandshakesPerHost);
    EXPECT_EQ(log.count(QStringLiteral("握手中的连接过多")), 1);

    // Their 10 s pass with no hello: all closed, and every slot is free again, the refused
    // connection's too.
    device.settleQueue();
    clock.advance(10);
    for (auto& peer : idle) EXPECT_TRUE(peer->closedWithoutReply(std::chrono::seconds(5)));
    device.settle();
    const auto later = fillHandshakeSlots(port, LiveClipboardSyncService::maxHandshakesPerHost);
    EXPECT_EQ(log.count(QStringLiteral("握手中的连接过多")), 2);
}

TEST_F(SyncServiceTest, AFloodOfRefusedConnectionsIsLoggedAsItBeginsAndOnceWithItsCountWhenItEnds)
{
    LogCapture log;
    SyncDevice device(serviceIdA, groupKeyOf('k'));
    ASSERT_TRUE(device.startListening());
    const std::uint16_t port = device.service->listenPort.value();
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < LiveClipboardSyncService::maxHandshakesPerHost; ++i) idle.push_back(std::make_unique<RawPeer>(port));
    const auto refused = [&](int count) {
        for (int i = 0; i < count; ++i) {
            RawPeer peer(port);
            EXPECT_TRUE(peer.closedWithoutReply(std::chrono::seconds(5)));
        }
    };
    const auto lines = [&] { return log.count(QStringLiteral("握手中的连接过多")); };
    // The timers of the handshakes under way are set on the network queue.
    const auto timers = [&] {
        device.settleQueue();
        return clock.pending();
    };

    // 200 connections in all: one line as the refusals begin, one timer while they last. The
    // first refusal also shows that the eight before it were let in.
    refused(1);
    const std::size_t during = timers();
    refused(200 - 9);
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(timers(), during);
    // The burst ends by its timer with one line that counts the rest, and leaves no timer.
    clock.advance(LiveClipboardSyncService::refusalBurstSeconds - 0.1);
    EXPECT_EQ(lines(), 1);
    clock.advance(0.1);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(log.count(QStringLiteral("剪贴板共享又拒绝了 191 个连接")), 1);
    EXPECT_EQ(timers(), during - 1);

    // The next burst ends at the next connection let in, once one of the eight has ended with a
    // hello that does not decode.
    refused(3);
    EXPECT_EQ(lines(), 3);
    ASSERT_TRUE(idle.back()->sendPacket(QByteArrayLiteral("{")));
    ASSERT_TRUE(idle.back()->closedWithoutReply(std::chrono::seconds(5)));
    device.settle();
    RawPeer later(port);
    ASSERT_TRUE(spinUntil([&] { return log.count(QStringLiteral("剪贴板共享又拒绝了 2 个连接")) == 1; }));
    EXPECT_EQ(lines(), 4);
    // A single refusal has nothing more to tell.
    refused(1);
    device.settleQueue();
    clock.advance(LiveClipboardSyncService::refusalBurstSeconds);
    EXPECT_EQ(lines(), 5);
}

TEST_F(SyncServiceTest, DestroyingTheServiceEndsItsWorkAndNothingRunsAfterwards)
{
    auto device = std::make_unique<SyncDevice>(serviceIdA, groupKeyOf('k'));
    ASSERT_TRUE(device->startListening());
    const std::uint16_t port = device->service->listenPort.value();
    // A pairing request shown, waiting for the user.
    device->service->openPairingWindow(600);
    RawPeer requester(port);
    SyncHelloMessage hello;
    hello.mode = HandshakeMode::pair;
    hello.deviceId = serviceIdB;
    hello.deviceName = QStringLiteral("请求者");
    hello.ephPub = QString::fromLatin1(X25519KeyPair::generate()->rawPublicKey().toBase64());
    hello.nonce = QString::fromLatin1(VoskSyncCrypto::randomBytes(16)->toBase64());
    ASSERT_TRUE(requester.sendPacket(SyncJson::encode(hello)));
    ASSERT_TRUE(requester.readPacket());
    ASSERT_TRUE(spinUntil([&] { return device->service->activePairing.value().has_value(); }));
    RawPeer waiting(port);
    ASSERT_TRUE(takenInSoFar(port));
    LoopbackListener silent;
    bool dialAnswered = false;
    device->service->openAuthenticatedConnection({QStringLiteral("127.0.0.1"), silent.port()}, HandshakeMode::sync, 8.0,
                                                 [&](auto) { dialAnswered = true; });
    RawPeer dialled(silent.accept());
    ASSERT_TRUE(dialled.readPacket());  // the hello: the dial waits for its answer now
    EXPECT_TRUE(device->service->sessionUpkeep().loopRunning());

    // (The shown request's connection goes with the service, while its network queue still runs.)
    device.reset();
    EXPECT_TRUE(requester.closedWithoutReply(std::chrono::seconds(5)));
    EXPECT_TRUE(waiting.closedWithoutReply(std::chrono::seconds(5)));
    EXPECT_TRUE(dialled.closedWithoutReply(std::chrono::seconds(5)));
    clock.advance(60);
    // The queue is gone: whatever it or the clock handed to the main thread is queued there now.
    ASSERT_TRUE(mainQueueRoundTrip());
    EXPECT_FALSE(dialAnswered);
    // Nobody listens any more.
    EXPECT_FALSE(RawPeer(port).connected());
}

}  // namespace
