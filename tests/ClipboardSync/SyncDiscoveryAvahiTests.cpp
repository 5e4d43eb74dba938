#include "Base/Scheduler.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncDiscovery.h"
#include "ClipboardSync/SyncDiscoveryTestSupport.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "Platform/Host.h"
#include "Platform/Linux/AvahiServiceDiscovery.h"
#include "Platform/Linux/LinuxNetworkInterfaces.h"
#include "Platform/Sim/SimHost.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Waits for `text` in what `p` prints (at most 10 s); false when it ended first.
bool waitForOutput(QProcess& p, QByteArray& output, const char* text)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        p.waitForReadyRead(50);
        output += p.readAll();
        if (output.contains(text)) return true;
        if (p.state() == QProcess::NotRunning) return false;
    }
    return false;
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// A system bus of the test's own, one for the whole process and ended with the application: the
// D-Bus library reads the system bus's address once a process, so a test run again in the same
// process must find the same bus there.
class PrivateSystemBus {
public:
    PrivateSystemBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            m_why = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        const QString socket = m_folder.file(QStringLiteral("system_bus_socket"));
        QFile bus(m_folder.file(QStringLiteral("bus.conf")));
        bus.open(QIODevice::WriteOnly);
        bus.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)")
                      .arg(socket)
                      .toUtf8());
        bus.close();
        m_bus.setProcessChannelMode(QProcess::MergedChannels);
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + bus.fileName(), QStringLiteral("--nofork"),
                                                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (!waitForOutput(m_bus, m_output, "unix:")) {
            m_why = QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(m_output);
            return;
        }
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", (QStringLiteral("unix:path=") + socket).toUtf8().constData(), 1);
    }
    ~PrivateSystemBus() { stop(m_bus); }

    // Empty when it runs; otherwise why not.
    const QString& why() const { return m_why; }

    static PrivateSystemBus& process()
    {
        static PrivateSystemBus* bus = nullptr;
        if (!bus) {
            bus = new PrivateSystemBus;
            qAddPostRoutine([] { delete bus; });
        }
        return *bus;
    }

private:
    TempFolder m_folder;
    QProcess m_bus;
    QByteArray m_output;
    QString m_why;
};

// An Avahi daemon of the test's own on the process's private system bus, inside the network
// namespace of tests/support/netns-run (on v0 only), ended with the object.
class PrivateAvahi {
public:
    ~PrivateAvahi() { stopDaemon(); }

    // Empty when it runs; otherwise why not.
    QString start()
    {
        for (const char* tool : {"avahi-daemon", "avahi-browse", "avahi-publish"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
        if (const QString why = PrivateSystemBus::process().why(); !why.isEmpty()) return why;
        QFile avahi(m_folder.file(QStringLiteral("avahi.conf")));
        avahi.open(QIODevice::WriteOnly);
        avahi.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=v0\nenable-dbus=yes\n"
                    "ratelimit-interval-usec=0\n[wide-area]\nenable-wide-area=no\n"
                    "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        avahi.close();

        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("avahi-daemon"), {QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                                                        QStringLiteral("--no-rlimits"), QStringLiteral("-f"), avahi.fileName()});
        if (!waitForOutput(m_daemon, m_daemonOutput, "Server startup complete"))
            return QStringLiteral("avahi-daemon did not start: ") + QString::fromUtf8(m_daemonOutput);
        return {};
    }

    void stopDaemon()
    {
        for (auto& s : m_spawned) {
            s->kill();
            s->waitForFinished(5000);
        }
        m_spawned.clear();
        stop(m_daemon);
    }

    // What a tool prints, run to its end (at most 20 s).
    static QString run(const QString& tool, const QStringList& arguments)
    {
        QProcess p;
        p.start(tool, arguments);
        p.waitForFinished(20000);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Starts a tool that runs until the object ends.
    void spawn(const QString& tool, const QStringList& arguments)
    {
        auto p = std::make_unique<QProcess>();
        p->start(tool, arguments);
        p->waitForStarted(5000);
        m_spawned.push_back(std::move(p));
    }

private:
    TempFolder m_folder;
    QProcess m_daemon;
    QByteArray m_daemonOutput;
    std::vector<std::unique_ptr<QProcess>> m_spawned;
};

// The TXT field of avahi-browse's parsable line for `instance`: `"k=v" "k=v" …`, none before it
// is listed.
std::optional<QString> browsedTXT(const QString& instance)
{
    const QString out = PrivateAvahi::run(QStringLiteral("avahi-browse"),
                                          {QStringLiteral("-rpt"), QStringLiteral("_vosksync._tcp")});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(';'));
        if (f.size() >= 10 && f[0] == QLatin1String("=") && f[3] == instance) return f.mid(9).join(QLatin1Char(';'));
    }
    return std::nullopt;
}

TEST(SyncDiscoveryWithAvahi, AdvertisesBrowsesAndOutlivesTheDaemon)
{
    if (!qEnvironmentVariableIsSet("TOVRANE_TEST_NETNS"))
        GTEST_SKIP() << "runs in a network namespace of its own with its own Avahi daemon (label avahi)";
    PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << qPrintable(why);

    LogCapture log;
    SimHost::Options options;
    options.networkInterfaces = std::make_unique<LinuxNetworkInterfaces>();
    options.serviceDiscovery = std::make_unique<AvahiServiceDiscovery>(Scheduler::system());
    SimHost::Scope sim(std::move(options));
    FakeScheduler& clock = sim->clock();
    ServiceDiscovery& dnssd = sim->host().serviceDiscovery();

    // Our advertisement, as avahi-browse sees it.
    DiscoveryBeacon own = testBeacon(QStringLiteral("0123456789abcdef-own"), 40001);
    own.deviceName = QStringLiteral("本机");
    auto advertisement = dnssd.advertise(own.deviceId.left(12), QString::fromLatin1(SyncDiscovery::serviceType), own.tcpPort,
                                         SyncDiscovery::makeTXTRecord(own));
    std::optional<QString> txt;
    ASSERT_TRUE(
        waitUntil([&] { return (txt = browsedTXT(QStringLiteral("0123456789ab"))).has_value(); }, std::chrono::seconds(20)));
    // avahi-browse prints a record's strings last first (a record published by avahi-publish with
    // "a=1" "b=2" travels in that order and is printed as "b=2" "a=1"), and bytes beyond ASCII as
    // decimal escapes: "本机" is E6 9C AC E6 9C BA in UTF-8.
    EXPECT_EQ(*txt, QStringLiteral(R"("pair=0" "port=40001" "os=macos" "name=\230\156\172\230\156\186" )"
                                   R"("gid=group-1" "id=0123456789abcdef-own" "v=1")"))
        << qPrintable(*txt);

    // Another device's service, published by Avahi's own tool.
    avahi.spawn(QStringLiteral("avahi-publish"),
                {QStringLiteral("-s"), QStringLiteral("other-device"), QStringLiteral("_vosksync._tcp"), QStringLiteral("40002"),
                 QStringLiteral("pair=1"), QStringLiteral("port=40002"), QStringLiteral("gid=group-1"),
                 QStringLiteral("id=other-device-id"), QStringLiteral("v=1")});
    SyncNetQueue queue(clock, QStringLiteral("avahi.net"));
    WireSocket wire(SyncDiscovery::beaconPort, QStringLiteral("10.77.0.255"));
    PeerLog peers;
    Locked<std::vector<ServiceDiscovery::Result>> raw;
    auto browser = dnssd.browse(
        QString::fromLatin1(SyncDiscovery::serviceType), QString::fromLatin1(SyncDiscovery::serviceDomain), queue.weakPoster(),
        [&](std::vector<ServiceDiscovery::Result> results) { raw.write(std::move(results)); }, [](const QString&) {});
    auto discovery = SyncDiscovery::make(
        queue, own.deviceId, [&] { return std::optional(own); }, peers.handler());
    discovery->start();
    ASSERT_TRUE(waitUntil([&] { return !peers.of(QStringLiteral("other-device-id")).empty(); }, std::chrono::seconds(20)));
    const DiscoveredSyncPeer other = peers.of(QStringLiteral("other-device-id")).front();
    EXPECT_EQ(other.host, QStringLiteral("10.77.0.1"));
    EXPECT_EQ(other.port, 40002);
    EXPECT_TRUE(other.pairingOpen);
    EXPECT_EQ(other.deviceName, QStringLiteral("other-device-id"));
    EXPECT_TRUE(peers.of(own.deviceId).empty());
    std::optional<ServiceDiscovery::Result> published;
    for (const auto& r : raw.read())
        if (r.instanceName == QStringLiteral("other-device")) published = r;
    ASSERT_TRUE(published.has_value());
    // In record order: avahi-publish's argument order.
    const ServiceDiscovery::TXTEntries expected{{QStringLiteral("pair"), "1"},
                                                {QStringLiteral("port"), "40002"},
                                                {QStringLiteral("gid"), "group-1"},
                                                {QStringLiteral("id"), "other-device-id"},
                                                {QStringLiteral("v"), "1"}};
    EXPECT_EQ(published->txt, expected);
    // Our own advertisement, read back through our browser, in the order it was made.
    std::optional<ServiceDiscovery::Result> ours;
    for (const auto& r : raw.read())
        if (r.instanceName == QStringLiteral("0123456789ab")) ours = r;
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours->txt, SyncDiscovery::makeTXTRecord(own));

    // The daemon goes away: the browser's failure is logged once and beacons go on.
    queue.sync([] {});
    wire.drain();
    avahi.stopDaemon();
    ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("Bonjour 浏览失败：")) >= 1; }));
    clock.advance(15);
    queue.sync([] {});
    queue.sync([] {});
    int beacons = 0;
    for (const auto& d : wire.drain()) beacons += d.payload == SyncJson::encode(own) ? 1 : 0;
    EXPECT_EQ(beacons, 1);
    EXPECT_EQ(log.count(QStringLiteral("Bonjour 浏览失败：")), 1);
    discovery.reset();
    browser.reset();
    advertisement.reset();
}

}  // namespace
