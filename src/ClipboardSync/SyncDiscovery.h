#pragma once

#include "Base/Scheduler.h"
#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/DiscoveredSyncPeer.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/ServiceDiscovery.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Finds the other devices of the sharing protocol on the local network two ways at once: DNS-SD
// browsing for "_vosksync._tcp" and a UDP broadcast beacon that it also sends. Every sighting goes
// to `onPeerDiscovered`; discovery judges nothing and stores nothing beyond the last address
// learnt per device. All state lives on the network queue; the public operations only queue a
// block there, which holds the object weakly.
class SyncDiscovery : public std::enable_shared_from_this<SyncDiscovery> {
public:
    using BeaconProvider = std::function<std::optional<DiscoveryBeacon>()>;
    using PeerHandler = std::function<void(DiscoveredSyncPeer)>;

    static constexpr std::uint16_t beaconPort = 37220;
    static constexpr const char* serviceType = "_vosksync._tcp";
    static constexpr const char* serviceDomain = "local.";
    // A receiver reads at most this much of a datagram.
    static constexpr int datagramBufferSize = 2048;
    // Address resolutions that may run at once, over all devices.
    static constexpr std::size_t maxConcurrentProbes = 16;
    static constexpr double probeTimeoutSeconds = 3.0;
    // A device whose address was learnt this recently is reported with it, without a probe.
    static constexpr double freshAddressSeconds = 15.0;
    static constexpr double broadcastCacheSeconds = 60.0;
    // What beacons and advertisements from anywhere on the network can make discovery keep: the
    // devices whose address it remembers, in all and per source address, each forgotten this long
    // after it was last seen. A new device beyond either bound is neither kept nor reported until
    // room is made.
    static constexpr std::size_t maxRememberedDevices = 256;
    static constexpr std::size_t maxDevicesPerSource = 8;
    static constexpr double rememberedSeconds = 60.0;
    // A device is reported again at most this often while what is reported of it stays the same.
    static constexpr double unchangedReportSeconds = 1.0;

    // `udpPort` is the beacon port; tests give one of their own.
    static std::shared_ptr<SyncDiscovery> make(SyncNetQueue& queue, QString localDeviceID, BeaconProvider beaconProvider,
                                               PeerHandler onPeerDiscovered, std::uint16_t udpPort = beaconPort);
    // Stops the browser, the timer, the read source and closes the socket at once, even when a
    // stop() is still queued.
    ~SyncDiscovery();
    SyncDiscovery(const SyncDiscovery&) = delete;
    SyncDiscovery& operator=(const SyncDiscovery&) = delete;

    // Any thread; each queues one block and returns.
    void start();
    void stop();
    void triggerBroadcast();
    void setHighFrequency(bool on);

    // The TXT record of the service advertisement: "v", "id", "gid", "name", "os", "port", "pair".
    static ServiceDiscovery::TXTEntries makeTXTRecord(const DiscoveryBeacon& beacon);
    // This computer's IPv4 address to show and to hand out; none without a usable one.
    static std::optional<QString> preferredLocalIPv4();
    // The IPv4 broadcast addresses of the active interfaces, "255.255.255.255" when there are none.
    static std::vector<QString> activeBroadcastAddresses();

    std::uint16_t udpPort() const { return m_udpPort; }

    // For make(); use make().
    struct Token { };
    SyncDiscovery(Token, SyncNetQueue& queue, QString localDeviceID, BeaconProvider beaconProvider, PeerHandler onPeerDiscovered,
                  std::uint16_t udpPort);

private:
    struct ResolvedHost {
        QString host;
        WallTime updatedAt;
        std::optional<DiscoveredSyncPeer> reported;  // what was last reported, and when
        WallTime reportedAt;
    };
    struct CachedTargets {
        std::vector<QString> addresses;
        Duration refreshedAt{};
    };

    // On the queue.
    void startOnQueue();
    void stopOnQueue();
    void setHighFrequencyOnQueue(bool on);
    void startBonjourBrowser();
    void handleBonjourResults(const std::vector<ServiceDiscovery::Result>& results);
    void handleBonjourResult(const ServiceDiscovery::Result& result);
    void resolveBonjourHost(const ServiceDiscovery::Endpoint& endpoint, std::function<void(std::optional<QString>)> completion);
    void startUDPSocket();
    void drainUDPPackets();
    void startBeaconTimer();
    void armBeaconTimer(std::uint64_t generation);
    void broadcastBeaconNow();
    std::vector<QString> broadcastAddresses();
    // Records the device's address; false when it is new and there is no room for it.
    bool remember(const QString& deviceID, const QString& host, WallTime now);
    // Forgets the devices not seen for rememberedSeconds (at most once a second).
    void forgetOld(WallTime now);
    // Hands the sighting on unless the same was reported less than unchangedReportSeconds ago.
    void report(DiscoveredSyncPeer peer);
    // Steps 3 to 6 of stop: browser, timer, read source, learnt addresses, socket.
    void tearDown();

    template <typename F>
    void enqueue(F&& body);

    SyncNetQueue& m_queue;
    const std::uint16_t m_udpPort;
    const QString m_localDeviceID;
    const BeaconProvider m_beaconProvider;
    const PeerHandler m_onPeerDiscovered;

    // Queue-only.
    std::unique_ptr<ServiceDiscovery::Browser> m_browser;
    int m_udpFD = -1;
    SyncNetQueue::WatchId m_udpReadSource = 0;
    SyncNetQueue::TimerId m_beaconTimer = 0;
    std::uint64_t m_beaconTimerGeneration = 0;
    bool m_highFrequencyBeacon = false;
    std::optional<CachedTargets> m_cachedBroadcastTargets;
    std::map<QString, ResolvedHost> m_resolvedHosts;
    std::set<QString> m_probingIDs;
    WallTime m_lastForget;
    // New devices refused since the last line about them, and when that line was logged.
    std::size_t m_refusedDevices = 0;
    std::optional<WallTime> m_refusalLogged;
    bool m_running = false;
    std::uint64_t m_runGeneration = 0;  // counts starts: a probe of an earlier run changes nothing
};
