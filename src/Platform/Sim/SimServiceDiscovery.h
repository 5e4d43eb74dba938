#pragma once

#include "Base/Scheduler.h"
#include "Platform/ServiceDiscovery.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The DNS-SD registry of one simulated world: the services this world's programs advertise and
// the ones a test publishes for other devices, seen by every browser of the world. Resolution
// time-outs run on the world's scheduler. Scripted failures: no daemon (browsing fails, advertising
// logs), a result whose resolution never completes or fails, a result without TXT record, a
// service that vanishes, a name collision (the advertiser takes "name #2", "name #3", …).
class SimServiceDiscovery final : public ServiceDiscovery {
public:
    enum class Resolution { host, never, fails };

    struct Service {
        QString instanceName;
        QString type;
        QString domain = QStringLiteral("local.");
        std::optional<TXTEntries> txt = TXTEntries{};
        QString host = QStringLiteral("127.0.0.1");
        std::uint16_t port = 0;
        Resolution resolution = Resolution::host;
        // The result's endpoint already names the host and port.
        bool hostAndPortEndpoint = false;
        bool advertisedHere = false;  // made by advertise() in this world

        bool operator==(const Service&) const = default;
    };
    using ServiceId = std::uint64_t;

    // The description of a browse that fails, and of an advertisement that waits, without a daemon.
    static QString noDaemonDescription();
    // The description of a browse that fails because the daemon went away.
    static QString disconnectedDescription();

    explicit SimServiceDiscovery(Scheduler& scheduler);
    ~SimServiceDiscovery() override;

    std::unique_ptr<Advertisement> advertise(const QString& instanceName, const QString& type, std::uint16_t port,
                                             const TXTEntries& txt) override;
    std::unique_ptr<Browser> browse(const QString& type, const QString& domain, Poster queue, ResultsHandler onResults,
                                    FailureHandler onFailure) override;
    void resolveHost(const Endpoint& endpoint, Duration timeout, Poster queue, HostCompletion completion) override;

    // Another device's service appears, changes or vanishes.
    ServiceId publish(Service service);
    void change(ServiceId id, Service service);
    void withdraw(ServiceId id);
    // Whether a DNS-SD daemon runs. Stopping it fails every running browser once; advertisements
    // are announced again when it comes back.
    void setDaemonRunning(bool running);

    // Every service registered (advertised here or published), in order of registration.
    std::vector<Service> services() const;
    int runningBrowsers() const;
    // Resolutions asked for so far, and those still waiting.
    int resolutionsStarted() const;
    int resolutionsWaiting() const;

private:
    struct State;
    class SimBrowser;
    class SimAdvertisement;
    std::shared_ptr<State> d;
};
