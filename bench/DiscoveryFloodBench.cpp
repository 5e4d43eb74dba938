// Forged discovery beacons against a running sharing service: a sender thread in this process
// sends beacons with ever new device ids to the service's beacon port on 127.0.0.1 only, at 3,700
// a second for TOVRANE_BENCH_FLOOD_SECONDS (90 unless set), while the main thread runs its event
// loop with a 10 ms timer whose lateness is the main thread's stall. It prints the seed of the
// forged ids, the resident memory before and after the flood, the devices the service lists, and
// the longest and 99th-percentile stall of the main thread. Goal: the resident memory within a
// few MB of where it started, the stall of an idle loop. A second benchmark sends 30,000 datagrams
// of random bytes (no beacons) within half a second and prints the same stall.
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

void ensureFloodApplication()
{
    static int argc = 1;
    static char name[] = "tovrane_sync_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // never destroyed, as the other sharing benchmarks do
}

double residentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the loop for `seconds`, with the 10 ms timer's lateness added to `stalls`.
void runLoop(double seconds, std::vector<double>& stalls)
{
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 10;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        stalls.push_back(double(std::max<qint64>(0, now - expected)));
        expected = now + 10;
    });
    tick.start(10);
    while (clock.elapsed() < qint64(seconds * 1000)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The sharing service, on with a paired identity of its own in `temp`, its beacons read from
// `port` on this machine.
std::unique_ptr<LiveClipboardSyncService> startListening(const QTemporaryDir& temp, std::uint16_t port)
{
    auto identities = std::make_shared<SyncIdentityStore>(temp.path());
    SyncIdentity identity;
    identity.deviceID = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
    identity.groupKey = QByteArray(32, 'g');
    identities->save(identity);
    auto service = std::make_unique<LiveClipboardSyncService>(
        LiveClipboardSyncService::Facilities::ofHost(), identities,
        std::make_shared<SyncCacheManager>(temp.filePath(QStringLiteral("cache"))), true, SyncPlatform::other, port);
    ClipboardSyncConfig config;
    config.enabled = true;
    config.listenPort = 0;
    service->apply(config);
    return service;
}

}  // namespace

static void DiscoveryUnderForgedBeacons(benchmark::State& state)
{
    ensureFloodApplication();
    const double floodSeconds = qEnvironmentVariableIsSet("TOVRANE_BENCH_FLOOD_SECONDS")
                                    ? qEnvironmentVariable("TOVRANE_BENCH_FLOOD_SECONDS").toDouble()
                                    : 90.0;
    constexpr int perSecond = 3700;
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("forged device ids from seed %u, %d beacons a second for %.0f s to 127.0.0.1\n", seed, perSecond, floodSeconds);
    for (auto _ : state) {
        SimHost::Scope sim;
        QTemporaryDir temp;
        const std::uint16_t port = freePort();
        const std::unique_ptr<LiveClipboardSyncService> service = startListening(temp, port);
        std::vector<double> quiet;
        runLoop(2.0, quiet);
        const double before = residentMB();

        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> sent{0};
        std::thread sender([&] {
            std::mt19937_64 random(seed);
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto start = std::chrono::steady_clock::now();
            while (!stop) {
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const auto due = std::int64_t(elapsed * perSecond);
                while (sent < due) {
                    DiscoveryBeacon beacon;
                    beacon.deviceId = QStringLiteral("%1-forged").arg(random(), 16, 16, QLatin1Char('0'));
                    beacon.deviceName = beacon.deviceId;
                    beacon.platform = SyncPlatform::other;
                    beacon.groupId = QStringLiteral("group");
                    beacon.tcpPort = 4000;
                    const QByteArray datagram = SyncJson::encode(beacon);
                    ::sendto(fd, datagram.constData(), std::size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to);
                    ++sent;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::close(fd);
        });
        std::vector<double> stalls;
        runLoop(floodSeconds, stalls);
        stop = true;
        sender.join();
        runLoop(1.0, stalls);
        const double after = residentMB();
        std::sort(stalls.begin(), stalls.end());
        const double p99 = stalls.empty() ? 0 : stalls[std::min(stalls.size() - 1, std::size_t(0.99 * double(stalls.size())))];
        state.counters["beacons_sent"] = double(sent.load());
        state.counters["resident_before_MB"] = before;
        state.counters["resident_after_MB"] = after;
        state.counters["resident_growth_MB"] = after - before;
        state.counters["devices_listed"] = double(service->discoveredPeers.value().size());
        state.counters["main_stall_max_ms"] = stalls.empty() ? 0 : stalls.back();
        state.counters["main_stall_p99_ms"] = p99;
        service->stop();
    }
}
BENCHMARK(DiscoveryUnderForgedBeacons)->Iterations(1)->Unit(benchmark::kSecond);

static void DiscoveryUnderAJunkBurst(benchmark::State& state)
{
    ensureFloodApplication();
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("junk datagrams from seed %u: 30,000 within 0.5 s to 127.0.0.1\n", seed);
    for (auto _ : state) {
        SimHost::Scope sim;
        QTemporaryDir temp;
        const std::uint16_t port = freePort();
        const std::unique_ptr<LiveClipboardSyncService> service = startListening(temp, port);
        std::vector<double> quiet;
        runLoop(1.0, quiet);
        std::thread sender([&] {
            std::mt19937_64 random(seed);
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 30000; ++i) {
                char junk[512];
                const std::size_t length = 1 + random() % sizeof junk;
                for (std::size_t b = 0; b < length; ++b) junk[b] = char(random());
                ::sendto(fd, junk, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                if (i % 60 == 59) std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * (i + 1) / 60));
            }
            ::close(fd);
        });
        std::vector<double> stalls;
        runLoop(3.0, stalls);
        sender.join();
        std::sort(stalls.begin(), stalls.end());
        state.counters["main_stall_max_ms"] = stalls.empty() ? 0 : stalls.back();
        state.counters["devices_listed"] = double(service->discoveredPeers.value().size());
        service->stop();
    }
}
BENCHMARK(DiscoveryUnderAJunkBurst)->Iterations(1)->Unit(benchmark::kSecond);
