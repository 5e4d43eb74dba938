#pragma once

#include <QString>

#include <optional>
#include <vector>

// The machine's network interface addresses, as the interface address list gives them: one entry
// per interface and address family, with the interface's flags. Only what sharing needs is kept
// (IPv4 addresses and their broadcast addresses). Any thread.
class NetworkInterfaces {
public:
    // The installed host's, as Host::current().networkInterfaces() is, for code that uses this facility only.
    static NetworkInterfaces& current();

    struct Address {
        QString name;  // the interface's name ("eth0", "wlp2s0", …)
        bool up = false;
        bool broadcast = false;
        bool running = false;
        bool loopback = false;
        std::optional<QString> ipv4;  // dotted text, when the entry holds an IPv4 address
        std::optional<QString> ipv4Broadcast;  // dotted text, when it also has a broadcast address

        bool operator==(const Address&) const = default;
    };

    virtual ~NetworkInterfaces();

    // Every entry in the system's order; none when the list cannot be read.
    virtual std::optional<std::vector<Address>> addresses() const = 0;
    // The name of the interface that carries the IPv4 default route; none without one.
    virtual std::optional<QString> defaultRouteInterface() const = 0;
    // The computer's name as people know it (the "pretty" host name where the system keeps one),
    // as the system gives it; may be empty. Bounded in time.
    virtual QString localizedHostName() const = 0;
};
