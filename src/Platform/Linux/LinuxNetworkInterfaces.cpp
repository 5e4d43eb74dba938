#include "Platform/Linux/LinuxNetworkInterfaces.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QSysInfo>
#include <QVariant>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <limits>
#include <utility>

namespace {

std::optional<QString> dottedIPv4(const sockaddr* address)
{
    if (!address || address->sa_family != AF_INET) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (!::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return std::nullopt;
    return QString::fromLatin1(text);
}

}  // namespace

namespace {

// The "PrettyHostname" property of systemd-hostnamed; empty when it does not answer in time.
QString prettyHostName()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {};
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.hostname1"),
                                                       QStringLiteral("/org/freedesktop/hostname1"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

}  // namespace

QString LinuxNetworkInterfaces::localizedHostName() const
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    auto cached = m_hostName.read();
    if (cached.valid && now - cached.readAtMs >= 0 && now - cached.readAtMs < 60'000) return cached.name;
    QString name = prettyHostName().trimmed();
    if (name.isEmpty()) name = QSysInfo::machineHostName();
    m_hostName.write(CachedName{name, now, true});
    return name;
}

LinuxNetworkInterfaces::LinuxNetworkInterfaces(QString procRoot) : m_procRoot(std::move(procRoot)) { }

std::optional<std::vector<NetworkInterfaces::Address>> LinuxNetworkInterfaces::addresses() const
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<Address> out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        Address a;
        a.name = QString::fromUtf8(entry->ifa_name ? entry->ifa_name : "");
        const unsigned flags = entry->ifa_flags;
        a.up = (flags & IFF_UP) != 0;
        a.broadcast = (flags & IFF_BROADCAST) != 0;
        a.running = (flags & IFF_RUNNING) != 0;
        a.loopback = (flags & IFF_LOOPBACK) != 0;
        a.ipv4 = dottedIPv4(entry->ifa_addr);
        // ifa_broadaddr shares its field with the point-to-point destination: only meaningful
        // with the broadcast flag.
        if (a.ipv4 && a.broadcast) a.ipv4Broadcast = dottedIPv4(entry->ifa_broadaddr);
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return out;
}

std::optional<QString> LinuxNetworkInterfaces::defaultRouteInterface() const
{
    QFile file(m_procRoot + QStringLiteral("/net/route"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The table is small; a bound keeps a strange file from being read whole.
    return defaultRouteInTable(file.read(1 << 20));
}

std::optional<QString> LinuxNetworkInterfaces::defaultRouteInTable(const QByteArray& table)
{
    // "Iface Destination Gateway Flags RefCnt Use Metric Mask …", numbers in hexadecimal except
    // the counters and the metric.
    constexpr unsigned routeUp = 0x1;
    std::optional<QString> best;
    long long bestMetric = std::numeric_limits<long long>::max();
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8) continue;
        bool ok = true;
        const unsigned destination = f[1].toUInt(&ok, 16);
        if (!ok) continue;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (!ok) continue;
        const long long metric = f[6].toLongLong(&ok);
        if (!ok) continue;
        const unsigned mask = f[7].toUInt(&ok, 16);
        if (!ok) continue;
        if (destination != 0 || mask != 0 || (flags & routeUp) == 0) continue;
        if (metric < bestMetric) {
            bestMetric = metric;
            best = QString::fromUtf8(f[0]);
        }
    }
    return best;
}
