#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// DNS-SD: advertising a service of this machine and browsing for the services of others on the
// local network. Peer-to-peer links are never browsed. Every callback is handed to the queue the
// caller names (a poster that runs work there, in order) and never runs on the caller's stack.
class ServiceDiscovery {
public:
    // The installed host's, as Host::current().serviceDiscovery() is, for code that uses this facility only.
    static ServiceDiscovery& current();

    // Runs work on the caller's queue; false when that queue is gone (the work is dropped).
    using Poster = std::function<bool(std::function<void()>)>;

    // A TXT record's entries in record order: key, value bytes. A key without "=" has an empty value.
    using TXTEntries = std::vector<std::pair<QString, QByteArray>>;
    // The longest TXT entry DNS allows (one length byte); longer entries are cut when read.
    static constexpr int maxTXTEntryBytes = 255;

    // Where a result can be reached: the service itself, which an address resolution turns into a
    // host, or a host and port already known. Callers pass it back without looking inside, except
    // for a known host.
    struct Endpoint {
        std::optional<QString> host;  // a host-and-port endpoint: the host text as given
        std::uint16_t port = 0;
        // A service endpoint: how the implementation finds it again.
        QString instanceName;
        QString type;
        QString domain;
        int interfaceIndex = -1;
        int protocol = -1;

        bool isHostAndPort() const { return host.has_value(); }
        bool operator==(const Endpoint&) const = default;
    };

    struct Result {
        QString instanceName;
        QString type;
        QString domain;
        std::optional<TXTEntries> txt;  // none when the service has no TXT record
        Endpoint endpoint;

        bool operator==(const Result&) const = default;
        // The value of the first entry with this key; none when there is no such entry.
        std::optional<QByteArray> txtValue(const QString& key) const;
    };

    using ResultsHandler = std::function<void(std::vector<Result>)>;
    using FailureHandler = std::function<void(QString description)>;
    using HostCompletion = std::function<void(std::optional<QString>)>;

    // A running browse; stops (no callback runs afterwards) when destroyed.
    class Browser {
    public:
        virtual ~Browser();
    };

    // An advertised service; withdrawn when destroyed.
    class Advertisement {
    public:
        virtual ~Advertisement();
        // Replaces the instance name and the TXT record; the service is announced again.
        virtual void update(const QString& instanceName, const TXTEntries& txt) = 0;
        // The name in use: the one asked for, or the alternative taken after a name collision.
        virtual QString currentName() const = 0;
    };

    virtual ~ServiceDiscovery();

    // Advertises `type` ("_name._tcp") in the default domain under `instanceName` on `port` with
    // `txt`. Never fails: without a DNS-SD daemon the failure is logged once, and the service is
    // announced when a daemon appears.
    virtual std::unique_ptr<Advertisement>
    advertise(const QString& instanceName, const QString& type, std::uint16_t port, const TXTEntries& txt) = 0;

    // Browses for `type` in `domain` ("local."). `onResults` gets the whole current set of results
    // after every change (a result appears once its TXT record is known); `onFailure` runs at most
    // once, with the failure's description, and then the browser reports nothing more.
    virtual std::unique_ptr<Browser>
    browse(const QString& type, const QString& domain, Poster queue, ResultsHandler onResults, FailureHandler onFailure) = 0;

    // The host of a result's endpoint. `completion` runs exactly once on `queue`: with a host text,
    // or with none when the endpoint cannot be resolved within `timeout`.
    virtual void resolveHost(const Endpoint& endpoint, Duration timeout, Poster queue, HostCompletion completion) = 0;

    // TXT entries as they travel: "key=value" strings (or "key" alone for an empty value that was
    // written without "="). Each entry read is cut to maxTXTEntryBytes; entries without a key are
    // dropped. Entries written longer than that are cut before a UTF-8 sequence that would cross it.
    static TXTEntries parseTXTStrings(const std::vector<QByteArray>& strings);
    static std::vector<QByteArray> txtStrings(const TXTEntries& entries);
};
