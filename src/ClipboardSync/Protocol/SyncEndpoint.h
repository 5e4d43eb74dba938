#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A host and a port, read from what the user typed or from a stored address.
struct SyncEndpoint {
    QString host;  // an IPv6 host without its brackets
    std::uint16_t port = 0;

    bool operator==(const SyncEndpoint&) const = default;

    // "host", "host:port", "[v6]" or "[v6]:port", trimmed; a bare IPv6 address (two or more ":")
    // is a host with the default port. Ports are ASCII digits with at most one leading "+",
    // 1…65535. The host is not checked beyond being non-empty.
    static std::optional<SyncEndpoint> parse(const QString& text, std::uint16_t defaultPort);

    // "host:port", or "[host]:port" for a host holding ":".
    QString formatted() const;
};
