#include "ClipboardSync/SyncDiscovery.h"

#include "Base/Log.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncConnection.h"
#include "Platform/ServiceDiscovery.h"
#include "Platform/NetworkInterfaces.h"
#include "Shared/Text.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

bool hasAnyPrefix(const QString& name, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}

// Interface names differ from the original platform's. Skipped for broadcasting: the loopback
// interface and the point-to-point virtual networks (tunnels and VPNs: "tun", "tap", WireGuard's
// "wg", "tailscale"), which carry no broadcasts. Virtual networks that do carry them ("zt…") stay.
bool skippedForBroadcast(const QString& name) { return hasAnyPrefix(name, {"lo", "tun", "tap", "wg", "tailscale"}); }

// The rank of an interface when choosing this computer's address: the interface of the IPv4
// default route first, then wired and wireless interfaces ("en…", "eth…", "wl…"), then virtual
// networks, then everything else.
int addressRank(const QString& name, const std::optional<QString>& defaultRoute)
{
    if (defaultRoute && name == *defaultRoute) return 0;
    if (hasAnyPrefix(name, {"en", "eth", "wl"})) return 1;
    if (hasAnyPrefix(name, {"tun", "tap", "wg", "tailscale", "zt"})) return 2;
    return 3;
}

// "port" of a TXT record: an optional "+", then only decimal digits whose value lies in 1…65535;
// leading zeros are allowed.
std::optional<std::uint16_t> parseTXTPort(const QString& text)
{
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('+'))) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + std::uint32_t(c.unicode() - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return std::uint16_t(value);
}

std::optional<in_addr> parseDottedIPv4(const QString& text)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1) return std::nullopt;
    return address;
}

// Datagrams read in one wake-up of the read source; the rest wait for the next one, so that a
// flood cannot hold the network queue.
constexpr int maxDatagramsPerWakeup = 1024;

}  // namespace

std::shared_ptr<SyncDiscovery> SyncDiscovery::make(SyncNetQueue& queue, QString localDeviceID, BeaconProvider beaconProvider,
                                                   PeerHandler onPeerDiscovered, std::uint16_t udpPort)
{
    return std::make_shared<SyncDiscovery>(Token{}, queue, std::move(localDeviceID), std::move(beaconProvider),
                                           std::move(onPeerDiscovered), udpPort);
}

SyncDiscovery::SyncDiscovery(Token, SyncNetQueue& queue, QString localDeviceID, BeaconProvider beaconProvider,
                             PeerHandler onPeerDiscovered, std::uint16_t udpPort)
    : m_queue(queue), m_udpPort(udpPort), m_localDeviceID(std::move(localDeviceID)), m_beaconProvider(std::move(beaconProvider)),
      m_onPeerDiscovered(std::move(onPeerDiscovered))
{
}

SyncDiscovery::~SyncDiscovery()
{
    // The browser and the timer may be ended from any thread; the read source and the socket
    // belong to the queue: ended there, waiting for it when called elsewhere.
    m_browser.reset();
    if (m_beaconTimer) m_queue.cancel(m_beaconTimer);
    m_beaconTimer = 0;
    const SyncNetQueue::WatchId watch = m_udpReadSource;
    const int fd = m_udpFD;
    m_udpReadSource = 0;
    m_udpFD = -1;
    if (fd < 0 && watch == 0) return;
    SyncNetQueue& queue = m_queue;
    auto closeSocket = [&queue, watch, fd] {
        if (watch) queue.unwatch(watch);
        if (fd >= 0) ::close(fd);
    };
    if (m_queue.isCurrent()) {
        closeSocket();
        return;
    }
    if (!m_queue.sync(closeSocket, std::chrono::seconds(5))) {
        // The queue is shutting down or stuck: its watch table is no longer read.
        if (fd >= 0) ::close(fd);
    }
}

template <typename F>
void SyncDiscovery::enqueue(F&& body)
{
    std::weak_ptr<SyncDiscovery> weak = weak_from_this();
    m_queue.async([weak, body = std::forward<F>(body)] {
        if (auto self = weak.lock()) body(*self);
    });
}

void SyncDiscovery::start()
{
    enqueue([](SyncDiscovery& self) { self.startOnQueue(); });
}

void SyncDiscovery::stop()
{
    enqueue([](SyncDiscovery& self) { self.stopOnQueue(); });
}

void SyncDiscovery::triggerBroadcast()
{
    enqueue([](SyncDiscovery& self) {
        self.m_cachedBroadcastTargets.reset();
        self.broadcastBeaconNow();
    });
}

void SyncDiscovery::setHighFrequency(bool on)
{
    enqueue([on](SyncDiscovery& self) { self.setHighFrequencyOnQueue(on); });
}

void SyncDiscovery::startOnQueue()
{
    if (m_running) return;
    m_running = true;
    ++m_runGeneration;
    startBonjourBrowser();
    startUDPSocket();
    startBeaconTimer();
    broadcastBeaconNow();
}

void SyncDiscovery::stopOnQueue()
{
    if (!m_running) return;
    m_running = false;
    tearDown();
}

void SyncDiscovery::tearDown()
{
    m_browser.reset();
    if (m_beaconTimer) m_queue.cancel(m_beaconTimer);
    m_beaconTimer = 0;
    ++m_beaconTimerGeneration;
    if (m_udpReadSource) m_queue.unwatch(m_udpReadSource);
    m_udpReadSource = 0;
    m_resolvedHosts.clear();
    m_probingIDs.clear();
    m_cachedBroadcastTargets.reset();
    if (m_udpFD >= 0) {
        ::close(m_udpFD);
        m_udpFD = -1;
    }
}

void SyncDiscovery::setHighFrequencyOnQueue(bool on)
{
    if (on == m_highFrequencyBeacon) return;
    m_highFrequencyBeacon = on;
    if (m_running) startBeaconTimer();
}

// DNS-SD

void SyncDiscovery::startBonjourBrowser()
{
    std::weak_ptr<SyncDiscovery> weak = weak_from_this();
    m_browser = ServiceDiscovery::current().browse(
        QLatin1String(serviceType), QLatin1String(serviceDomain), m_queue.weakPoster(),
        [weak](std::vector<ServiceDiscovery::Result> results) {
            if (auto self = weak.lock()) self->handleBonjourResults(results);
        },
        [](const QString& description) {
            // Not restarted: beacons go on, DNS-SD sightings wait for the next start.
            Log::sync().error(QStringLiteral("Bonjour 浏览失败：%1").arg(description));
        });
}

void SyncDiscovery::handleBonjourResults(const std::vector<ServiceDiscovery::Result>& results)
{
    if (!m_running) return;
    for (const auto& result : results) handleBonjourResult(result);
}

void SyncDiscovery::handleBonjourResult(const ServiceDiscovery::Result& result)
{
    if (!result.txt) return;
    auto text = [&](const char* key) -> std::optional<QString> {
        // Values come from anyone on the network: read as UTF-8, invalid sequences replaced.
        if (auto value = result.txtValue(QLatin1String(key))) return QString::fromUtf8(*value);
        return std::nullopt;
    };
    const std::optional<QString> id = text("id");
    if (!id || id->isEmpty() || *id == m_localDeviceID) return;
    const std::optional<QString> gid = text("gid");
    if (!gid || gid->isEmpty()) return;
    const std::optional<QString> portText = text("port");
    if (!portText) return;
    const std::optional<std::uint16_t> port = parseTXTPort(*portText);
    if (!port) return;
    const QString name = text("name").value_or(*id);
    const SyncPlatform platform = SyncPlatform::fromRawValue(text("os").value_or(QString())).value_or(SyncPlatform::other);
    const bool pairingOpen = text("pair") == QStringLiteral("1");

    DiscoveredSyncPeer peer;
    peer.deviceID = *id;
    peer.deviceName = name;
    peer.platform = platform;
    peer.groupID = *gid;
    peer.port = *port;
    peer.pairingOpen = pairingOpen;

    const WallTime now = m_queue.scheduler().wallNow();
    if (auto found = m_resolvedHosts.find(*id); found != m_resolvedHosts.end()) {
        if (now - found->second.updatedAt < seconds(freshAddressSeconds)) {
            peer.host = found->second.host;
            peer.lastSeen = now;
            report(std::move(peer));
            return;
        }
    }
    if (m_probingIDs.count(*id)) return;
    // A flood of invented device ids must not start a resolution each; the next change of the
    // result set tries again.
    if (m_probingIDs.size() >= maxConcurrentProbes) return;
    m_probingIDs.insert(*id);
    std::weak_ptr<SyncDiscovery> weak = weak_from_this();
    resolveBonjourHost(result.endpoint,
                       [weak, generation = m_runGeneration, peer = std::move(peer)](std::optional<QString> host) mutable {
                           auto self = weak.lock();
                           // A probe of a run that has ended: its id left probingIDs with the stop.
                           if (!self || generation != self->m_runGeneration) return;
                           self->m_probingIDs.erase(peer.deviceID);
                           if (!self->m_running || !host || host->isEmpty()) return;
                           const WallTime now2 = self->m_queue.scheduler().wallNow();
                           if (!self->remember(peer.deviceID, *host, now2)) return;
                           peer.host = *host;
                           peer.lastSeen = now2;
                           self->report(std::move(peer));
                       });
}

void SyncDiscovery::resolveBonjourHost(const ServiceDiscovery::Endpoint& endpoint,
                                       std::function<void(std::optional<QString>)> completion)
{
    if (endpoint.isHostAndPort()) {
        completion(SyncConnection::extractHost(*endpoint.host));
        return;
    }
    ServiceDiscovery::current().resolveHost(endpoint, seconds(probeTimeoutSeconds), m_queue.weakPoster(), std::move(completion));
}

void SyncDiscovery::forgetOld(WallTime now)
{
    if (now - m_lastForget < seconds(1.0) && now >= m_lastForget) return;
    m_lastForget = now;
    const WallTime oldest = now - seconds(rememberedSeconds);
    std::erase_if(m_resolvedHosts, [&](const auto& entry) { return entry.second.updatedAt < oldest; });
}

bool SyncDiscovery::remember(const QString& deviceID, const QString& host, WallTime now)
{
    forgetOld(now);
    if (auto found = m_resolvedHosts.find(deviceID); found != m_resolvedHosts.end()) {
        found->second.host = host;
        found->second.updatedAt = now;
        return true;
    }
    const auto fromHost = std::count_if(m_resolvedHosts.begin(), m_resolvedHosts.end(),
                                        [&](const auto& entry) { return entry.second.host == host; });
    if (m_resolvedHosts.size() >= maxRememberedDevices || std::size_t(fromHost) >= maxDevicesPerSource) {
        // One line a minute at most, however many arrive.
        ++m_refusedDevices;
        if (!m_refusalLogged || now - *m_refusalLogged >= seconds(60.0)) {
            Log::sync().error(QStringLiteral("发现：忽略了 %1 个新设备（最近一个来自 %2）：每个地址最多记住 %3 个，共 %4 个")
                                  .arg(m_refusedDevices)
                                  .arg(host)
                                  .arg(maxDevicesPerSource)
                                  .arg(maxRememberedDevices));
            m_refusalLogged = now;
            m_refusedDevices = 0;
        }
        return false;
    }
    m_resolvedHosts.emplace(deviceID, ResolvedHost{host, now, std::nullopt, {}});
    return true;
}

void SyncDiscovery::report(DiscoveredSyncPeer peer)
{
    if (auto found = m_resolvedHosts.find(peer.deviceID); found != m_resolvedHosts.end()) {
        ResolvedHost& entry = found->second;
        DiscoveredSyncPeer same = peer;
        if (entry.reported) same.lastSeen = entry.reported->lastSeen;
        if (entry.reported && *entry.reported == same && peer.lastSeen - entry.reportedAt < seconds(unchangedReportSeconds)
            && peer.lastSeen >= entry.reportedAt)
            return;
        entry.reported = peer;
        entry.reportedAt = peer.lastSeen;
    }
    if (m_onPeerDiscovered) m_onPeerDiscovered(std::move(peer));
}

// The beacon socket

void SyncDiscovery::startUDPSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Log::sync().error(QStringLiteral("创建 UDP 发现套接字失败"));
        return;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(m_udpPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        Log::sync().error(QStringLiteral("绑定 UDP 发现端口 %1 失败：errno=%2").arg(m_udpPort).arg(error));
        ::close(fd);
        return;
    }
    m_udpFD = fd;
    std::weak_ptr<SyncDiscovery> weak = weak_from_this();
    m_udpReadSource = m_queue.watch(fd, EPOLLIN, [weak](std::uint32_t) {
        if (auto self = weak.lock()) self->drainUDPPackets();
    });
}

void SyncDiscovery::drainUDPPackets()
{
    if (!m_running || m_udpFD < 0) return;
    char buffer[datagramBufferSize];
    for (int round = 0; round < maxDatagramsPerWakeup; ++round) {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        // A longer datagram is cut to the buffer and then fails to decode.
        const ssize_t received = ::recvfrom(m_udpFD, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source),
                                            &sourceLength);
        if (received <= 0) return;
        if (source.sin_family != AF_INET) continue;
        char hostText[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &source.sin_addr, hostText, sizeof hostText)) continue;
        auto decoded = SyncJson::decode<DiscoveryBeacon>(QByteArray(buffer, qsizetype(received)));
        if (!decoded) continue;
        const DiscoveryBeacon& beacon = decoded.value();
        if (beacon.proto != 1 || beacon.deviceId == m_localDeviceID || beacon.tcpPort == 0) continue;
        const QString host = QString::fromLatin1(hostText);
        const WallTime now = m_queue.scheduler().wallNow();
        if (!remember(beacon.deviceId, host, now)) continue;
        DiscoveredSyncPeer peer;
        peer.deviceID = beacon.deviceId;
        peer.deviceName = beacon.deviceName.isEmpty() ? beacon.deviceId : beacon.deviceName;
        peer.platform = beacon.platform;
        peer.groupID = beacon.groupId;
        peer.host = host;
        peer.port = beacon.tcpPort;
        peer.pairingOpen = beacon.pairingOpen;
        peer.lastSeen = now;
        report(std::move(peer));
        // The handler may have stopped discovery.
        if (!m_running || m_udpFD < 0) return;
    }
}

// The beacon

void SyncDiscovery::startBeaconTimer()
{
    if (m_beaconTimer) m_queue.cancel(m_beaconTimer);
    m_beaconTimer = 0;
    armBeaconTimer(++m_beaconTimerGeneration);
}

void SyncDiscovery::armBeaconTimer(std::uint64_t generation)
{
    const double period = m_highFrequencyBeacon ? 5.0 : 15.0;
    const double leeway = m_highFrequencyBeacon ? 1.0 : 3.0;
    std::weak_ptr<SyncDiscovery> weak = weak_from_this();
    m_beaconTimer = m_queue.after(
        seconds(period),
        [weak, generation] {
            auto self = weak.lock();
            if (!self || generation != self->m_beaconTimerGeneration) return;
            self->m_beaconTimer = 0;
            self->armBeaconTimer(generation);
            self->broadcastBeaconNow();
        },
        seconds(leeway));
}

void SyncDiscovery::broadcastBeaconNow()
{
    if (!m_running || m_udpFD < 0) return;
    if (!m_beaconProvider) return;
    const std::optional<DiscoveryBeacon> beacon = m_beaconProvider();
    if (!beacon) return;
    const QByteArray payload = SyncJson::encode(*beacon);
    if (payload.isEmpty()) return;
    for (const QString& target : broadcastAddresses()) {
        const std::optional<in_addr> address = parseDottedIPv4(target);
        if (!address) continue;
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_addr = *address;
        destination.sin_port = htons(m_udpPort);
        // Errors are ignored: the next beacon tries again.
        [[maybe_unused]] const ssize_t sent = ::sendto(m_udpFD, payload.constData(), std::size_t(payload.size()), 0,
                                                       reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    }
}

std::vector<QString> SyncDiscovery::broadcastAddresses()
{
    const Duration now = m_queue.scheduler().uptime();
    if (m_cachedBroadcastTargets && now - m_cachedBroadcastTargets->refreshedAt < seconds(broadcastCacheSeconds))
        return m_cachedBroadcastTargets->addresses;
    m_cachedBroadcastTargets = CachedTargets{activeBroadcastAddresses(), now};
    return m_cachedBroadcastTargets->addresses;
}

std::vector<QString> SyncDiscovery::activeBroadcastAddresses()
{
    const QString everyone = QStringLiteral("255.255.255.255");
    const auto entries = NetworkInterfaces::current().addresses();
    if (!entries) return {everyone};
    std::set<QString> targets;
    for (const auto& entry : *entries) {
        if (skippedForBroadcast(entry.name)) continue;
        if (!entry.up || !entry.broadcast || !entry.running || entry.loopback) continue;
        if (!entry.ipv4 || !entry.ipv4Broadcast) continue;
        const QString& target = *entry.ipv4Broadcast;
        if (!target.isEmpty() && target != QLatin1String("0.0.0.0")) targets.insert(target);
    }
    if (targets.empty()) targets.insert(everyone);
    return {targets.begin(), targets.end()};
}

std::optional<QString> SyncDiscovery::preferredLocalIPv4()
{
    const NetworkInterfaces& interfaces = NetworkInterfaces::current();
    const auto entries = interfaces.addresses();
    if (!entries || entries->empty()) return std::nullopt;
    const std::optional<QString> defaultRoute = interfaces.defaultRouteInterface();
    std::vector<std::pair<int, QString>> candidates;
    for (const auto& entry : *entries) {
        if (!entry.up || !entry.running || entry.loopback || !entry.ipv4) continue;
        if (entry.ipv4->startsWith(QLatin1String("169.254."))) continue;
        candidates.emplace_back(addressRank(entry.name, defaultRoute), *entry.ipv4);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (candidates.empty()) return std::nullopt;
    return candidates.front().second;
}

ServiceDiscovery::TXTEntries SyncDiscovery::makeTXTRecord(const DiscoveryBeacon& beacon)
{
    return {
        {QStringLiteral("v"), QByteArray::number(qlonglong(beacon.proto))},
        {QStringLiteral("id"), beacon.deviceId.toUtf8()},
        {QStringLiteral("gid"), beacon.groupId.toUtf8()},
        {QStringLiteral("name"), Text::prefix(beacon.deviceName, 64).toUtf8()},
        {QStringLiteral("os"), beacon.platform.rawValue().toUtf8()},
        {QStringLiteral("port"), QByteArray::number(beacon.tcpPort)},
        {QStringLiteral("pair"), beacon.pairingOpen ? QByteArrayLiteral("1") : QByteArrayLiteral("0")},
    };
}
