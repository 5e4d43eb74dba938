#pragma once

#include "Base/Locked.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"
#include "ClipboardSync/SyncDiscovery.h"
#include "ClipboardSync/SyncNetQueue.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A UDP port nobody on this machine uses now: tests beacon on a port of their own, so that runs at
// the same time never hear each other.
inline std::uint16_t freeUDPPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The socket inodes of this process.
inline QSet<QByteArray> ownSocketInodes()
{
    QSet<QByteArray> inodes;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return inodes;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof target - 1) <= 0) continue;
        const QByteArray link(target);
        if (link.startsWith("socket:[")) inodes.insert(link.mid(8, link.size() - 9));
    }
    ::closedir(fds);
    return inodes;
}

// The rows of one of the kernel's socket tables (/proc/net/...), split into their fields.
inline std::vector<QList<QByteArray>> socketTable(const char* name)
{
    std::vector<QList<QByteArray>> rows;
    QFile table(QStringLiteral("/proc/net/") + QLatin1String(name));
    if (!table.open(QIODevice::ReadOnly)) return rows;
    for (const QByteArray& line : table.readAll().split('\n')) rows.push_back(line.simplified().split(' '));
    return rows;
}

// The IPv4 UDP sockets of this process bound to `port`, as the kernel lists them.
inline int udpSocketsOnPort(std::uint16_t port)
{
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QSet<QByteArray> own = ownSocketInodes();
    int count = 0;
    for (const auto& fields : socketTable("udp"))
        if (fields.size() > 9 && fields[1].endsWith(suffix) && own.contains(fields[9])) ++count;
    return count;
}

// The network sockets this process holds open; local (Unix domain) ones, such as the log's, do not
// count.
inline int openSockets()
{
    QSet<QByteArray> sockets = ownSocketInodes();
    for (const auto& fields : socketTable("unix"))
        if (fields.size() > 6) sockets.remove(fields[6]);
    return int(sockets.size());
}

// A plain UDP socket on the beacon port beside the discovery objects: it reads every broadcast
// datagram on that port (the discovery's sockets share the port), and sends datagrams of its own.
class WireSocket {
public:
    explicit WireSocket(std::uint16_t port, QString broadcastTarget = QStringLiteral("127.255.255.255"))
        : m_port(port), m_target(std::move(broadcastTarget))
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~WireSocket() { close(); }
    void close()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    WireSocket(const WireSocket&) = delete;
    WireSocket& operator=(const WireSocket&) = delete;

    bool bound() const { return m_bound; }

    // The datagrams waiting now, with their source addresses.
    struct Datagram {
        QByteArray payload;
        QString source;
    };
    std::vector<Datagram> drain()
    {
        std::vector<Datagram> out;
        for (;;) {
            char buffer[65536];
            sockaddr_in source{};
            socklen_t length = sizeof source;
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length);
            if (n < 0) return out;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &source.sin_addr, text, sizeof text);
            out.push_back({QByteArray(buffer, qsizetype(n)), QString::fromLatin1(text)});
        }
    }

    // Broadcasts `payload` to the beacon port.
    void send(const QByteArray& payload)
    {
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        ::inet_pton(AF_INET, m_target.toLatin1().constData(), &destination.sin_addr);
        destination.sin_port = htons(m_port);
        ::sendto(m_fd, payload.constData(), std::size_t(payload.size()), 0, reinterpret_cast<sockaddr*>(&destination),
                 sizeof destination);
    }
    void send(const DiscoveryBeacon& beacon) { send(SyncJson::encode(beacon)); }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    QString m_target;
    bool m_bound = false;
};

inline DiscoveryBeacon testBeacon(const QString& deviceId, std::uint16_t tcpPort = 37219)
{
    DiscoveryBeacon b;
    b.deviceId = deviceId;
    b.deviceName = deviceId + QStringLiteral(" 的电脑");
    b.platform = SyncPlatform::macos;
    b.groupId = QStringLiteral("group-1");
    b.tcpPort = tcpPort;
    return b;
}

// The sightings a discovery object reported, in order.
class PeerLog {
public:
    SyncDiscovery::PeerHandler handler()
    {
        return [peers = m_peers](DiscoveredSyncPeer peer) mutable {
            peers.withLock([&](std::vector<DiscoveredSyncPeer>& all) { all.push_back(std::move(peer)); });
        };
    }
    std::vector<DiscoveredSyncPeer> all() const { return m_peers.read(); }
    std::vector<DiscoveredSyncPeer> of(const QString& id) const
    {
        std::vector<DiscoveredSyncPeer> out;
        for (auto& p : all())
            if (p.deviceID == id) out.push_back(p);
        return out;
    }
    std::size_t size() const { return all().size(); }
    void clear() { m_peers.write({}); }

private:
    Locked<std::vector<DiscoveredSyncPeer>> m_peers;
};
