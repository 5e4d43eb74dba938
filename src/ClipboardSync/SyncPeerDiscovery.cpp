#include "ClipboardSync/SyncPeerDiscovery.h"

#include "Base/SerialQueue.h"
#include "ClipboardSync/SyncNetQueue.h"

#include <algorithm>
#include <utility>

SyncPeerDiscovery::SyncPeerDiscovery(Scheduler& scheduler, SyncNetQueue& queue, ServiceDiscovery& serviceDiscovery,
                                     Published<std::vector<DiscoveredSyncPeer>>& peers, std::uint16_t beaconPort,
                                     std::function<void(const DiscoveredSyncPeer&)> heard)
    : m_scheduler(scheduler), m_queue(queue), m_serviceDiscovery(serviceDiscovery), m_peers(peers), m_beaconPort(beaconPort),
      m_heard(std::move(heard)), m_self(std::make_shared<SyncPeerDiscovery*>(this))
{
}

SyncPeerDiscovery::~SyncPeerDiscovery()
{
    m_self.reset();
    m_discovery.reset();
    m_advertisement.reset();
}

void SyncPeerDiscovery::begin(const QString& localDeviceID)
{
    std::weak_ptr<SyncPeerDiscovery*> weak = m_self;
    Locked<std::optional<DiscoveryBeacon>> beacon = m_beacon;
    m_discovery = SyncDiscovery::make(
        m_queue, localDeviceID,
        [weak, beacon]() -> std::optional<DiscoveryBeacon> {
            if (weak.expired()) return std::nullopt;
            return beacon.read();
        },
        [weak](DiscoveredSyncPeer peer) {
            MainQueue::async([weak, peer = std::move(peer)] {
                auto self = weak.lock();
                if (self && (*self)->m_heard) (*self)->m_heard(peer);
            });
        },
        m_beaconPort);
    m_discovery->start();
}

void SyncPeerDiscovery::end()
{
    if (m_discovery) m_discovery->stop();
    m_discovery.reset();
}

void SyncPeerDiscovery::pause()
{
    if (m_discovery) m_discovery->stop();
}

void SyncPeerDiscovery::resume()
{
    if (m_discovery) m_discovery->start();
}

void SyncPeerDiscovery::triggerBroadcast()
{
    if (m_discovery) m_discovery->triggerBroadcast();
}

void SyncPeerDiscovery::setHighFrequency(bool on)
{
    if (m_discovery) m_discovery->setHighFrequency(on);
}

void SyncPeerDiscovery::setBeacon(std::optional<DiscoveryBeacon> beacon) { m_beacon.write(std::move(beacon)); }

void SyncPeerDiscovery::advertise(const QString& instanceName)
{
    const std::optional<DiscoveryBeacon> beacon = m_beacon.read();
    if (!beacon) return;
    const ServiceDiscovery::TXTEntries txt = SyncDiscovery::makeTXTRecord(*beacon);
    if (m_advertisement && m_advertisedPort == beacon->tcpPort) {
        m_advertisement->update(instanceName, txt);
        return;
    }
    m_advertisement.reset();
    m_advertisement = m_serviceDiscovery.advertise(instanceName, QString::fromLatin1(SyncDiscovery::serviceType), beacon->tcpPort,
                                                   txt);
    m_advertisedPort = beacon->tcpPort;
}

void SyncPeerDiscovery::withdraw()
{
    m_advertisement.reset();
    m_advertisedPort = 0;
}

void SyncPeerDiscovery::noteSeen(const DiscoveredSyncPeer& peer)
{
    std::vector<DiscoveredSyncPeer> peers = m_peers.value();
    auto same = std::find_if(peers.begin(), peers.end(),
                             [&](const DiscoveredSyncPeer& p) { return p.deviceID == peer.deviceID; });
    if (same != peers.end()) {
        *same = peer;
    } else {
        // The list is bounded: the device seen longest ago makes room.
        if (peers.size() >= maxPeers)
            peers.erase(
                std::min_element(peers.begin(), peers.end(), [](const DiscoveredSyncPeer& a, const DiscoveredSyncPeer& b) {
                    return a.lastSeen < b.lastSeen;
                }));
        peers.push_back(peer);
    }
    m_peers = std::move(peers);
}

void SyncPeerDiscovery::sweep()
{
    const WallTime oldest = m_scheduler.wallNow() - seconds(peerLifetimeSeconds);
    std::vector<DiscoveredSyncPeer> kept;
    for (const DiscoveredSyncPeer& peer : m_peers.value())
        if (!(peer.lastSeen < oldest)) kept.push_back(peer);
    if (kept.size() != m_peers.value().size()) m_peers = std::move(kept);
}
