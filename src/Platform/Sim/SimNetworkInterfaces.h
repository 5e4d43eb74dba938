#pragma once

#include "Base/Locked.h"
#include "Platform/NetworkInterfaces.h"

#include <QString>

#include <optional>
#include <vector>

// A scripted interface list. By default one Ethernet interface "eth0" at 127.0.0.1 with the
// broadcast address 127.255.255.255, which also carries the default route: what is broadcast in a
// simulated world stays on this machine's loopback network.
class SimNetworkInterfaces final : public NetworkInterfaces {
public:
    SimNetworkInterfaces();

    std::optional<std::vector<Address>> addresses() const override;
    std::optional<QString> defaultRouteInterface() const override;
    // "Tovrane 测试机" unless scripted; may be scripted empty.
    QString localizedHostName() const override;
    void setLocalizedHostName(QString name);

    // None: the list cannot be read.
    void setAddresses(std::optional<std::vector<Address>> addresses);
    void setDefaultRouteInterface(std::optional<QString> name);
    // How many times the list was read.
    int readCount() const;

    // An interface that is up and running with an IPv4 address, and with a broadcast address when
    // one is given.
    static Address interface(const QString& name, const QString& ipv4, std::optional<QString> broadcast = std::nullopt);

private:
    struct State {
        std::optional<std::vector<Address>> addresses;
        std::optional<QString> defaultRoute;
        int reads = 0;
        QString hostName = QStringLiteral("Tovrane 测试机");
    };
    mutable Locked<State> m_state;
};
