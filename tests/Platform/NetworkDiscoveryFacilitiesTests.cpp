#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "Platform/Linux/AvahiServiceDiscovery.h"
#include "Platform/Linux/LinuxNetworkInterfaces.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace {

TEST(LinuxNetworkInterfaces, DefaultRouteFromTheRoutingTable)
{
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        const char* what;
        QByteArray rows;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"one default route",
         "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "enp3s0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         QStringLiteral("enp3s0")},
        {"lowest metric wins",
         "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         QStringLiteral("enp3s0")},
        {"a route that is not up", "eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
        {"only a network route", "v0\t00004D0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", std::nullopt},
        {"garbage", "x y z\n\n\t\t\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LinuxNetworkInterfaces::defaultRouteInTable(header + c.rows), c.expected) << c.what;

    // Read from the injected root; no table at all gives none.
    TempFolder root;
    QDir(root.path()).mkpath(QStringLiteral("net"));
    QFile table(root.file(QStringLiteral("net/route")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(header + cases[0].rows);
    table.close();
    EXPECT_EQ(LinuxNetworkInterfaces(root.path()).defaultRouteInterface(), QStringLiteral("enp3s0"));
    EXPECT_EQ(LinuxNetworkInterfaces(root.file(QStringLiteral("missing"))).defaultRouteInterface(), std::nullopt);
    // The machine's own list is readable.
    const auto addresses = LinuxNetworkInterfaces().addresses();
    ASSERT_TRUE(addresses.has_value());
}

// Runs posted work on a thread of its own, as a caller's queue would.
class PostedWork {
public:
    ServiceDiscovery::Poster poster()
    {
        return [this](std::function<void()> work) {
            m_work.withLock([&](std::vector<std::function<void()>>& all) { all.push_back(std::move(work)); });
            return true;
        };
    }
    // Runs what was posted until `done` holds, at most 10 s.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::vector<std::function<void()>> work;
            m_work.withLock([&](std::vector<std::function<void()>>& all) { work.swap(all); });
            for (auto& w : work) w();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    Locked<std::vector<std::function<void()>>> m_work;
};

// What sharing meets when discovery cannot work: browsing fails once with the reason, advertising
// is logged once, resolving ends with nothing, and nothing else happens.
void expectBrowsingFailsOnce(AvahiServiceDiscovery& dnssd, FakeScheduler& clock, const LogCapture& log,
                             const QString& reasonHolds)
{
    PostedWork queue;
    Locked<std::vector<QString>> failures;
    int results = 0;
    auto browser = dnssd.browse(
        QStringLiteral("_vosksync._tcp"), QStringLiteral("local."), queue.poster(),
        [&](std::vector<ServiceDiscovery::Result>) { ++results; },
        [&](const QString& why) { failures.withLock([&](std::vector<QString>& all) { all.push_back(why); }); });
    ASSERT_TRUE(queue.runUntil([&] { return !failures.read().empty(); }));
    EXPECT_FALSE(failures.read().front().isEmpty());
    EXPECT_TRUE(failures.read().front().contains(reasonHolds)) << failures.read().front().toStdString();
    auto first = dnssd.advertise(QStringLiteral("abc"), QStringLiteral("_vosksync._tcp"), 1, {});
    auto second = dnssd.advertise(QStringLiteral("def"), QStringLiteral("_vosksync._tcp"), 2, {});
    first->update(QStringLiteral("abc2"), {});
    EXPECT_EQ(first->currentName(), QStringLiteral("abc2"));
    EXPECT_EQ(log.count(QStringLiteral("DNS-SD 广告暂不可用")), 1);
    ServiceDiscovery::Endpoint endpoint;
    endpoint.instanceName = QStringLiteral("abc");
    endpoint.type = QStringLiteral("_vosksync._tcp");
    endpoint.domain = QStringLiteral("local.");
    Locked<int> resolved{0};
    Locked<std::optional<QString>> host{QStringLiteral("unset")};
    dnssd.resolveHost(endpoint, std::chrono::seconds(3), queue.poster(), [&](std::optional<QString> h) {
        resolved.withLock([](int& n) { ++n; });
        host.write(h);
    });
    ASSERT_TRUE(queue.runUntil([&] { return resolved.read() == 1; }));
    EXPECT_EQ(host.read(), std::nullopt);
    clock.advance(5);
    queue.runUntil([] { return true; });
    EXPECT_EQ(resolved.read(), 1);
    EXPECT_EQ(failures.read().size(), 1u);
    EXPECT_EQ(results, 0);
}

// Without a daemon (the system bus points nowhere): Avahi's own description.
TEST(AvahiServiceDiscovery, WithoutDaemonBrowsingFailsOnce)
{
    TempFolder folder;
    const QByteArray previous = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const bool hadPrevious = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.file(QStringLiteral("no-bus"))).toUtf8());
    LogCapture log;
    {
        FakeScheduler clock;
        AvahiServiceDiscovery dnssd(clock);
        expectBrowsingFailsOnce(dnssd, clock, log, QString());
    }
    if (hadPrevious)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Without the library on the machine: the same, with the loader's reason, which is logged once.
TEST(AvahiServiceDiscovery, WithoutTheLibraryBrowsingFailsOnceAndNothingEnds)
{
    LogCapture log;
    FakeScheduler clock;
    AvahiServiceDiscovery dnssd(clock, "libtovrane_no_avahi_client.so.3");
    expectBrowsingFailsOnce(dnssd, clock, log, QStringLiteral("libtovrane_no_avahi_client.so.3"));
    EXPECT_EQ(log.count(QStringLiteral("无法加载")), 2) << "the loader's line and the advertisement's";
}

}  // namespace
