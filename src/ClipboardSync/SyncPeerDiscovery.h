#pragma once

#include "Base/Locked.h"
#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "ClipboardSync/SyncDiscovery.h"
#include "Platform/ServiceDiscovery.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SyncNetQueue;

// Discovery for the sharing service: the beacons and the browse (a SyncDiscovery on the network
// queue), the DNS-SD advertisement of this device, and the published list of devices seen lately,
// bounded and aged out. A main-thread object; what the network tells it comes back to the main
// thread before `heard` runs.
class SyncPeerDiscovery {
public:
    // A device discovery has not heard for longer than this leaves the list at the next sweep.
    static constexpr double peerLifetimeSeconds = 45.0;
    static constexpr std::size_t maxPeers = 256;

    // `beaconPort` is the UDP port of the beacons. `heard` gets every device reported while the
    // object lives, on the main thread. Opens no socket.
    SyncPeerDiscovery(Scheduler& scheduler, SyncNetQueue& queue, ServiceDiscovery& serviceDiscovery,
                      Published<std::vector<DiscoveredSyncPeer>>& peers, std::uint16_t beaconPort,
                      std::function<void(const DiscoveredSyncPeer&)> heard);
    // Drops the beacons, the browse and the advertisement; `heard` is not called afterwards.
    ~SyncPeerDiscovery();
    SyncPeerDiscovery(const SyncPeerDiscovery&) = delete;
    SyncPeerDiscovery& operator=(const SyncPeerDiscovery&) = delete;

    // Beacons and browse for this device: begin (a new discovery), end (it is dropped), and pause
    // and resume the one kept through sleep.
    void begin(const QString& localDeviceID);
    void end();
    void pause();
    void resume();
    // Whether a discovery exists (begun and not ended).
    bool active() const { return m_discovery != nullptr; }
    std::uint16_t beaconPort() const { return m_beaconPort; }
    void triggerBroadcast();
    void setHighFrequency(bool on);

    // What the beacons and the advertisement say; none stops both from telling anything.
    void setBeacon(std::optional<DiscoveryBeacon> beacon);
    std::optional<DiscoveryBeacon> beacon() const { return m_beacon.read(); }
    // Advertises the current beacon under `instanceName` (renewed in place while its port stays);
    // does nothing without a beacon.
    void advertise(const QString& instanceName);
    void withdraw();

    // The published list: a report replaces the device's entry or adds it (the device seen longest
    // ago makes room at the bound); a sweep drops those not heard for peerLifetimeSeconds.
    void noteSeen(const DiscoveredSyncPeer& peer);
    void sweep();

private:
    Scheduler& m_scheduler;
    SyncNetQueue& m_queue;
    ServiceDiscovery& m_serviceDiscovery;
    Published<std::vector<DiscoveredSyncPeer>>& m_peers;
    const std::uint16_t m_beaconPort;
    std::function<void(const DiscoveredSyncPeer&)> m_heard;
    std::shared_ptr<SyncDiscovery> m_discovery;
    std::unique_ptr<ServiceDiscovery::Advertisement> m_advertisement;
    std::uint16_t m_advertisedPort = 0;
    // Read by the discovery on the network queue.
    Locked<std::optional<DiscoveryBeacon>> m_beacon{std::nullopt};
    // Every callback holds this weakly.
    std::shared_ptr<SyncPeerDiscovery*> m_self;
};
