#pragma once

#include "Platform/NetworkInterfaces.h"

#include "Base/Locked.h"

#include <QString>

#include <cstdint>

// The interface list from getifaddrs(), and the default route from the kernel's IPv4 routing
// table (<procRoot>/net/route; the root is a test's folder in tests).
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    explicit LinuxNetworkInterfaces(QString procRoot = QStringLiteral("/proc"));

    std::optional<std::vector<Address>> addresses() const override;
    std::optional<QString> defaultRouteInterface() const override;
    // The pretty host name from systemd-hostnamed on the system bus when it answers within half a
    // second, else the kernel's host name. Kept for a minute.
    QString localizedHostName() const override;

    // The interface of the IPv4 default route in a routing table's text: the usable route (up) to
    // 0.0.0.0/0 with the lowest metric, the first of equal ones.
    static std::optional<QString> defaultRouteInTable(const QByteArray& table);

private:
    QString m_procRoot;
    struct CachedName {
        QString name;
        std::int64_t readAtMs = 0;
        bool valid = false;
    };
    mutable Locked<CachedName> m_hostName;
};
