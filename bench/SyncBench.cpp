// Clipboard sharing on the wire. Each benchmark runs its plain reference on the same bytes in the
// same run and prints both with their ratio:
// - sealing and opening a 256 KiB file-chunk frame against bare AES-256-GCM of the same bytes
//   (target: ratio of throughputs at least 0.9);
// - 1 GiB of 256 KiB sealed packets from one connection to another over loopback, each end on a
//   network queue of its own as two computers would have them, beside a plain loopback TCP copy of
//   the same bytes and the same bytes through an `openssl s_server` / `s_client` pair with TLS 1.3
//   and TLS_AES_256_GCM_SHA384 (target: at least 0.6 of the TLS pair);
// - full sync-mode handshakes (connect, hello, hello_ack, auth_finish, auth_ok) between two sharing
//   services in this process over loopback, median and 95th percentile, beside a bare TCP connect
//   with one 64-byte round trip (target: median at most 3 ms).
#include "BenchWords.h"
#include "ClipboardStore/ClipboardCapture.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/SyncConnection.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QUrl>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr std::int64_t chunkSize = 256 * 1024;
constexpr std::int64_t transferBytes = std::int64_t(1) << 30;

double secondsSince(BenchClock::time_point start) { return std::chrono::duration<double>(BenchClock::now() - start).count(); }
double megabytesPerSecond(std::int64_t bytes, double seconds) { return seconds > 0 ? double(bytes) / 1e6 / seconds : 0; }

QByteArray chunkFrame()
{
    QByteArray data(chunkSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 7);
    SyncFrame frame{SyncFrame::fileChunk{QUuid::createUuid(), 0, 0, data}};
    return SyncFrame::encode(frame).value();
}

// Bare AES-256-GCM: one context, the counter nonce, a new output buffer per message.
struct BareGCM {
    EVP_CIPHER_CTX* seal = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* open = EVP_CIPHER_CTX_new();
    unsigned char key[32] = {1, 2, 3};
    std::uint64_t counter = 0;

    BareGCM()
    {
        EVP_EncryptInit_ex(seal, EVP_aes_256_gcm(), nullptr, key, nullptr);
        EVP_DecryptInit_ex(open, EVP_aes_256_gcm(), nullptr, key, nullptr);
    }
    ~BareGCM()
    {
        EVP_CIPHER_CTX_free(seal);
        EVP_CIPHER_CTX_free(open);
    }
    QByteArray roundTrip(const QByteArray& plain)
    {
        unsigned char nonce[12] = {};
        for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<unsigned char>(counter >> (56 - 8 * i));
        ++counter;
        QByteArray sealed(plain.size() + 16, Qt::Uninitialized);
        auto* s = reinterpret_cast<unsigned char*>(sealed.data());
        int n = 0;
        EVP_EncryptInit_ex(seal, nullptr, nullptr, nullptr, nonce);
        EVP_EncryptUpdate(seal, nullptr, &n, nonce + 4, 8);
        EVP_EncryptUpdate(seal, s, &n, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
        EVP_EncryptFinal_ex(seal, s + n, &n);
        EVP_CIPHER_CTX_ctrl(seal, EVP_CTRL_GCM_GET_TAG, 16, s + plain.size());
        QByteArray opened(plain.size(), Qt::Uninitialized);
        auto* o = reinterpret_cast<unsigned char*>(opened.data());
        EVP_DecryptInit_ex(open, nullptr, nullptr, nullptr, nonce);
        EVP_DecryptUpdate(open, nullptr, &n, nonce + 4, 8);
        EVP_DecryptUpdate(open, o, &n, s, int(plain.size()));
        EVP_CIPHER_CTX_ctrl(open, EVP_CTRL_GCM_SET_TAG, 16, s + plain.size());
        EVP_DecryptFinal_ex(open, o + n, &n);
        return opened;
    }
};

// --- loopback helpers ----------------------------------------------------------------------------

int listenLoopback(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int dialLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// --- (b) our connection --------------------------------------------------------------------------

double sealedConnectionSeconds()
{
    SyncNetQueue senderQueue(Scheduler::system(), QStringLiteral("bench.send.net"));
    SyncNetQueue receiverQueue(Scheduler::system(), QStringLiteral("bench.recv.net"));
    std::uint16_t port = 0;
    const int listener = listenLoopback(port);
    auto sender = SyncConnection::connect(SyncEndpoint{QStringLiteral("127.0.0.1"), port}, senderQueue);
    std::promise<bool> ready;
    sender->startAndWaitReady(10, [&](std::optional<SyncConnection::ConnectionError> error) { ready.set_value(!error); });
    auto receiver = SyncConnection::accepted(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), receiverQueue);
    ::close(listener);
    if (!ready.get_future().get()) return 0;
    const QByteArray c2s(32, 'c');
    const QByteArray s2c(32, 's');
    sender->activateCipher(c2s, s2c);
    receiver->activateCipher(s2c, c2s);

    const QByteArray data(chunkSize - SyncWire::fileChunkHeaderSize, 'd');
    const QUuid transfer = QUuid::createUuid();
    const std::int64_t packets = transferBytes / chunkSize;

    std::mutex mutex;
    std::condition_variable wake;
    std::int64_t received = 0;
    bool failed = false;
    std::function<void()> receiveNext = [&] {
        receiver->receiveRawPacket(true, 60.0, [&](SyncExpected<QByteArray, SyncConnection::ConnectionError> packet) {
            std::lock_guard guard(mutex);
            if (!packet || packet->size() != chunkSize) failed = true;
            ++received;
            if (!failed && received < packets) receiveNext();
            wake.notify_all();
        });
    };

    // The sender keeps a window of packets in flight; each completion sends the next.
    std::atomic<std::int64_t> nextToSend{0};
    std::function<void()> sendNext = [&] {
        const std::int64_t index = nextToSend.fetch_add(1);
        if (index >= packets) return;
        SyncFrame frame{SyncFrame::fileChunk{transfer, 0, std::uint64_t(index) * std::uint64_t(data.size()), data}};
        sender->sendEncryptedFrame(frame, [&](std::optional<SyncConnection::SendError> error) {
            if (error) {
                std::lock_guard guard(mutex);
                failed = true;
                wake.notify_all();
                return;
            }
            sendNext();
        });
    };

    const auto start = BenchClock::now();
    receiveNext();
    for (int i = 0; i < 8; ++i) sendNext();
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return failed || received >= packets; });
    const double elapsed = secondsSince(start);
    lock.unlock();
    sender->close();
    receiver->close();
    senderQueue.sync([] {});
    receiverQueue.sync([] {});
    return failed ? 0 : elapsed;
}

// --- (c) plain TCP -----------------------------------------------------------------------------

// `sink`, when given, receives every byte read (a file, as a receiving computer would write it).
double plainTCPSeconds(int sink = -1)
{
    std::uint16_t port = 0;
    const int listener = listenLoopback(port);
    const auto start = BenchClock::now();
    std::thread writer([port] {
        const int fd = dialLoopback(port);
        const QByteArray block(chunkSize, 'p');
        for (std::int64_t sent = 0; sent < transferBytes;) {
            const ssize_t n = ::send(fd, block.constData(), std::size_t(std::min<std::int64_t>(chunkSize, transferBytes - sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
        ::close(fd);
    });
    const int reader = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> buffer(chunkSize);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::recv(reader, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (sink >= 0 && ::write(sink, buffer.data(), std::size_t(n)) != n) break;
        total += n;
    }
    const double elapsed = secondsSince(start);
    writer.join();
    ::close(reader);
    ::close(listener);
    return total == transferBytes ? elapsed : 0;
}

// --- (d) openssl s_server / s_client --------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& arguments, int in, int out, int err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int runQuietly(const std::vector<std::string>& arguments)
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = spawn(arguments, null, null, null);
    ::close(null);
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return status;
}

double tlsPairSeconds(int sink = -1)
{
    QTemporaryDir folder;
    const std::string key = QDir(folder.path()).filePath(QStringLiteral("key.pem")).toStdString();
    const std::string certificate = QDir(folder.path()).filePath(QStringLiteral("cert.pem")).toStdString();
    if (runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key,
                    "-out", certificate, "-days", "1", "-subj", "/CN=sync-bench"})
        != 0)
        return 0;
    std::uint16_t port = 0;
    ::close(listenLoopback(port));  // a free port for the server
    const std::string portText = std::to_string(port);

    int serverIn[2];
    int serverOut[2];
    int clientIn[2];
    if (::pipe2(serverIn, O_CLOEXEC) != 0 || ::pipe2(serverOut, O_CLOEXEC) != 0 || ::pipe2(clientIn, O_CLOEXEC) != 0) return 0;
    ::fcntl(serverOut[0], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(clientIn[1], F_SETPIPE_SZ, 1 << 20);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t server = spawn({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + portText, "-cert", certificate, "-key",
                                key, "-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
                               serverIn[0], serverOut[1], null);
    ::close(serverIn[0]);
    ::close(serverOut[1]);
    // Wait until it listens: a probe dial that ends at once is one failed handshake to the server.
    bool listening = false;
    for (int attempt = 0; attempt < 500 && !listening; ++attempt) {
        const int probe = dialLoopback(port);
        listening = probe >= 0;
        if (probe >= 0)
            ::close(probe);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double elapsed = 0;
    if (server > 0 && listening) {
        const auto start = BenchClock::now();
        const pid_t client = spawn({"openssl", "s_client", "-quiet", "-connect", "127.0.0.1:" + portText, "-tls1_3",
                                    "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
                                   clientIn[0], null, null);
        ::close(clientIn[0]);
        std::thread feeder([&] {
            const QByteArray block(chunkSize, 't');
            for (std::int64_t sent = 0; sent < transferBytes;) {
                const ssize_t n = ::write(clientIn[1], block.constData(),
                                          std::size_t(std::min<std::int64_t>(chunkSize, transferBytes - sent)));
                if (n <= 0) break;
                sent += n;
            }
        });
        std::vector<char> buffer(1 << 20);
        std::int64_t total = 0;
        while (total < transferBytes) {
            const ssize_t n = ::read(serverOut[0], buffer.data(), buffer.size());
            if (n <= 0) break;
            if (sink >= 0 && ::write(sink, buffer.data(), std::size_t(n)) != n) break;
            total += n;
        }
        elapsed = total >= transferBytes ? secondsSince(start) : 0;
        feeder.join();
        if (client > 0) {
            ::kill(client, SIGTERM);
            ::waitpid(client, nullptr, 0);
        }
    } else {
        ::close(clientIn[0]);
    }
    ::close(clientIn[1]);
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    ::close(serverIn[1]);
    ::close(serverOut[0]);
    ::close(null);
    return elapsed;
}

}  // namespace

// (a) One 256 KiB chunk frame sealed and opened, against bare EVP on the same bytes.
static void SealAndOpenChunkFrameVsBareGCM(benchmark::State& state)
{
    const QByteArray frame = chunkFrame();
    auto sender = SyncCipher::create(QByteArray(32, 'k'), QByteArray(32, 'k')).value();
    auto receiver = SyncCipher::create(QByteArray(32, 'k'), QByteArray(32, 'k')).value();
    BareGCM bare;
    constexpr int rounds = 400;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        // Alternating halves, so that both see the same machine state.
        for (int half = 0; half < 2; ++half) {
            auto start = BenchClock::now();
            for (int i = 0; i < rounds / 2; ++i) {
                const QByteArray opened = receiver->open(sender->seal(frame).value()).value();
                benchmark::DoNotOptimize(opened.constData());
            }
            ours += secondsSince(start);
            start = BenchClock::now();
            for (int i = 0; i < rounds / 2; ++i) {
                const QByteArray opened = bare.roundTrip(frame);
                benchmark::DoNotOptimize(opened.constData());
            }
            reference += secondsSince(start);
        }
    }
    const std::int64_t bytes = std::int64_t(state.iterations()) * rounds * frame.size();
    state.counters["ours_MBps"] = megabytesPerSecond(bytes, ours);
    state.counters["evp_MBps"] = megabytesPerSecond(bytes, reference);
    state.counters["ratio"] = ours > 0 ? reference / ours : 0;  // throughput ratio, target >= 0.9
}
BENCHMARK(SealAndOpenChunkFrameVsBareGCM)->Iterations(5)->Unit(benchmark::kMillisecond);

// (b) against (c) and (d): 1 GiB over loopback.
static void GiBOverLoopbackVsPlainTCPAndTLS(benchmark::State& state)
{
    double ours = 0;
    double plain = 0;
    double tls = 0;
    for (auto _ : state) {
        ours = sealedConnectionSeconds();
        plain = plainTCPSeconds();
        tls = tlsPairSeconds();
    }
    const double oursRate = megabytesPerSecond(transferBytes, ours);
    const double plainRate = megabytesPerSecond(transferBytes, plain);
    const double tlsRate = megabytesPerSecond(transferBytes, tls);
    state.counters["sealed_MBps"] = oursRate;
    state.counters["plain_tcp_MBps"] = plainRate;
    state.counters["tls_pair_MBps"] = tlsRate;
    state.counters["vs_plain"] = plainRate > 0 ? oursRate / plainRate : 0;
    state.counters["vs_tls"] = tlsRate > 0 ? oursRate / tlsRate : 0;  // target >= 0.6
    if (ours == 0 || plain == 0 || tls == 0) state.SkipWithError("a transfer did not complete (is openssl installed?)");
}
BENCHMARK(GiBOverLoopbackVsPlainTCPAndTLS)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// The main thread's event loop that the sharing service answers on.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tovrane_sync_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit the library's own globals may already be gone, and destroying the
    // application then crashed the process after the figures were printed.
    new QApplication(argc, argv);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

std::unique_ptr<LiveClipboardSyncService> benchService(const QString& folder, const QString& deviceID)
{
    auto store = std::make_shared<SyncIdentityStore>(folder);
    SyncIdentity identity;
    identity.deviceID = deviceID;
    identity.groupKey = QByteArray(32, 'g');
    store->save(identity);
    return std::make_unique<LiveClipboardSyncService>(LiveClipboardSyncService::Facilities::ofHost(), store,
                                                      std::make_shared<SyncCacheManager>(folder + QStringLiteral("/cache")),
                                                      false, SyncPlatform::macos);
}

// Milliseconds of each bare connect plus one 64-byte round trip to an echoing thread.
std::vector<double> bareRoundTrips(int count)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread echo([listener, count] {
        for (int i = 0; i < count; ++i) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            char buffer[64];
            std::size_t got = 0;
            while (got < sizeof buffer) {
                const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
                if (n <= 0) break;
                got += std::size_t(n);
            }
            ::send(fd, buffer, got, MSG_NOSIGNAL);
            ::close(fd);
        }
    });
    std::vector<double> times;
    char message[64] = {};
    for (int i = 0; i < count; ++i) {
        const auto start = BenchClock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::send(fd, message, sizeof message, MSG_NOSIGNAL);
            char back[64];
            std::size_t got = 0;
            while (got < sizeof back) {
                const ssize_t n = ::recv(fd, back + got, sizeof back - got, 0);
                if (n <= 0) break;
                got += std::size_t(n);
            }
        }
        ::close(fd);
        times.push_back(secondsSince(start) * 1000.0);
    }
    echo.join();
    ::close(listener);
    return times;
}

}  // namespace

// (e) The handshake against a bare connect and round trip.
static void SyncHandshakeVsBareConnect(benchmark::State& state)
{
    ensureApplication();
    constexpr int rounds = 200;
    std::vector<double> ours;
    std::vector<double> bare;
    for (auto _ : state) {
        SimHost::Scope sim;
        QTemporaryDir temp;
        auto answering = benchService(temp.filePath(QStringLiteral("a")), QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a"));
        auto dialling = benchService(temp.filePath(QStringLiteral("b")), QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b"));
        ClipboardSyncConfig config;
        config.enabled = true;
        config.listenPort = 0;
        answering->apply(config);
        while (answering->listenPort.value() == 0) QCoreApplication::processEvents();
        const SyncEndpoint endpoint{QStringLiteral("127.0.0.1"), answering->listenPort.value()};
        for (int i = 0; i < rounds; ++i) {
            bool done = false;
            bool ok = false;
            const auto start = BenchClock::now();
            dialling->openAuthenticatedConnection(
                endpoint, HandshakeMode::sync, 8.0, [&](LiveClipboardSyncService::DialResult result) {
                    done = true;
                    if (auto* success = std::get_if<SyncHandshake::Outgoing::Success>(&result)) {
                        ok = true;
                        success->connection->close();
                    }
                });
            while (!done) QCoreApplication::processEvents();
            ours.push_back(secondsSince(start) * 1000.0);
            if (!ok) {
                state.SkipWithError("a handshake failed");
                return;
            }
        }
        bare = bareRoundTrips(rounds);
    }
    const double median = percentile(ours, 0.5);
    const double bareMedian = percentile(bare, 0.5);
    state.counters["handshake_median_ms"] = median;
    state.counters["handshake_p95_ms"] = percentile(ours, 0.95);
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["bare_p95_ms"] = percentile(bare, 0.95);
    state.counters["ratio"] = bareMedian > 0 ? median / bareMedian : 0;  // ours ÷ bare; target: median <= 3 ms
}
BENCHMARK(SyncHandshakeVsBareConnect)->Iterations(1)->Unit(benchmark::kMillisecond);

// (f) A copied text from one service's capture to the other's event, against a bare round trip.
static void CopiedTextToRemoteEventVsBareRoundTrip(benchmark::State& state)
{
    ensureApplication();
    constexpr int rounds = 200;
    std::vector<double> ours;
    std::vector<double> bare;
    for (auto _ : state) {
        SimHost::Scope sim;
        QTemporaryDir temp;
        auto sender = benchService(temp.filePath(QStringLiteral("a")), QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a"));
        auto receiver = benchService(temp.filePath(QStringLiteral("b")), QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b"));
        ClipboardSyncConfig config;
        config.enabled = true;
        config.listenPort = 0;
        sender->apply(config);
        receiver->apply(config);
        while (receiver->listenPort.value() == 0) QCoreApplication::processEvents();
        sender->connectToEndpoint({QStringLiteral("127.0.0.1"), receiver->listenPort.value()}, std::nullopt);
        while (sender->connectedPeers.value().empty() || receiver->connectedPeers.value().empty())
            QCoreApplication::processEvents();
        int received = 0;
        receiver->onRemoteClipboard = [&](const RemoteClipboardEvent&) { ++received; };
        // The copied text, from a seed of this run: a Chinese word and a Latin one.
        std::mt19937 random(benchWords::seed("TOVRANE_SYNC_BENCH_SEED", "copied text"));
        const QString copiedWords = benchWords::han(random, 4, 7) + u' ' + benchWords::latin(random, 4, 9);
        for (int i = 0; i < rounds; ++i) {
            ClipboardCapture capture;
            capture.text = QStringLiteral("%1 %2").arg(copiedWords).arg(i);
            capture.fingerprint = QString::number(i);
            const auto start = BenchClock::now();
            sender->broadcastLocalCapture(capture, std::nullopt, false);
            while (received <= i) QCoreApplication::processEvents();
            ours.push_back(secondsSince(start) * 1000.0);
        }
        bare = bareRoundTrips(rounds);
    }
    const double median = percentile(ours, 0.5);
    const double bareMedian = percentile(bare, 0.5);
    state.counters["text_median_ms"] = median;
    state.counters["text_p95_ms"] = percentile(ours, 0.95);
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? median / bareMedian : 0;  // ours ÷ bare connect and round trip
}
BENCHMARK(CopiedTextToRemoteEventVsBareRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// A file of `bytes` pseudo-random bytes (incompressible, made once outside any timing).
bool writeRandomFile(const QString& path, std::int64_t bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    bool ok = true;
    for (std::int64_t written = 0; written < bytes && ok; written += 1 << 20) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        ok = ::write(fd, block.data(), 1 << 20) == 1 << 20;
    }
    ::close(fd);
    return ok;
}

// One pull of the manifest into the receiver's cache; its seconds, or 0 when it failed.
double pullSeconds(LiveClipboardSyncService& receiver, const RemoteFileInfo& info, bool inBand)
{
    bool done = false;
    bool ok = false;
    const auto start = BenchClock::now();
    QList<QUrl> received;
    receiver.pullRemoteFiles(info, false, inBand, [&](const ClipboardSyncService::PullResult& result) {
        done = true;
        ok = std::holds_alternative<QList<QUrl>>(result);
        if (ok) received = std::get<QList<QUrl>>(result);
    });
    // The main thread sleeps until something is posted to it, as the program's event loop does:
    // a loop that polls without waiting would take a processor from the transfer's threads.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = secondsSince(start);
    // The copy goes again, untimed, so that the next transfer finds the memory as this one did: a
    // later writer would otherwise pay for reclaiming this copy's pages.
    for (const QUrl& url : received) QFile::remove(url.toLocalFile());
    ::sync();
    return ok ? elapsed : 0;
}

}  // namespace

// (g) A pull of one 1 GiB file between two services over loopback, through a file connection and
// in-band, into a cache on the same file system, beside the same bytes through an openssl TLS 1.3
// pair and a plain TCP copy, each written to a file.
static void FilePullGiBVsTLSAndPlainTCP(benchmark::State& state)
{
    ensureApplication();
    double connection = 0;
    double inBand = 0;
    double tls = 0;
    double plain = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SimHost::Scope sim;
        QTemporaryDir temp(QDir::current().filePath(QStringLiteral("sync-bench-XXXXXX")));
        const QString source = temp.filePath(QStringLiteral("source.bin"));
        if (!writeRandomFile(source, transferBytes)) {
            state.SkipWithError("cannot write the source file");
            return;
        }
        auto sender = benchService(temp.filePath(QStringLiteral("a")), QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a"));
        auto receiver = benchService(temp.filePath(QStringLiteral("b")), QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b"));
        ClipboardSyncConfig config;
        config.enabled = true;
        config.listenPort = 0;
        sender->apply(config);
        receiver->apply(config);
        while (sender->listenPort.value() == 0 || receiver->listenPort.value() == 0) QCoreApplication::processEvents();
        receiver->connectToEndpoint({QStringLiteral("127.0.0.1"), sender->listenPort.value()}, std::nullopt);
        while (sender->connectedPeers.value().empty() || receiver->connectedPeers.value().empty())
            QCoreApplication::processEvents();
        const auto batch = sender->fileRegistry().registerURLs({QUrl::fromLocalFile(source)}, QUuid::createUuid());
        RemoteFileInfo info;
        info.transferID = batch.value().transferID;
        info.originDeviceID = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
        info.originDeviceName = QStringLiteral("bench");
        info.totalBytes = batch.value().totalBytes;
        info.entries = batch.value().entries;
        // Each transfer starts with no dirty pages left by the one before (the source file's
        // included): the kernel would otherwise throttle the later writer for the earlier's data.
        ::sync();
        state.ResumeTiming();
        connection = pullSeconds(*receiver, info, false);
        state.PauseTiming();
        ::sync();
        state.ResumeTiming();
        // The same manifest again, in-band.
        inBand = pullSeconds(*receiver, info, true);
        state.PauseTiming();
        receiver.reset();
        sender.reset();
        const QString sinkPath = temp.filePath(QStringLiteral("sink.bin"));
        int sink = ::open(QFile::encodeName(sinkPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::sync();
        state.ResumeTiming();
        tls = tlsPairSeconds(sink);
        state.PauseTiming();
        ::ftruncate(sink, 0);
        ::lseek(sink, 0, SEEK_SET);
        ::sync();
        state.ResumeTiming();
        plain = plainTCPSeconds(sink);
        ::close(sink);
    }
    const double connectionRate = megabytesPerSecond(transferBytes, connection);
    const double inBandRate = megabytesPerSecond(transferBytes, inBand);
    const double tlsRate = megabytesPerSecond(transferBytes, tls);
    const double plainRate = megabytesPerSecond(transferBytes, plain);
    state.counters["a_file_connection_MBps"] = connectionRate;  // target >= 300 and >= 0.4 x (c)
    state.counters["b_in_band_MBps"] = inBandRate;  // target >= 0.8 x (a)
    state.counters["c_tls_pair_to_file_MBps"] = tlsRate;
    state.counters["d_plain_tcp_to_file_MBps"] = plainRate;
    state.counters["a_vs_c"] = tlsRate > 0 ? connectionRate / tlsRate : 0;
    state.counters["b_vs_a"] = connectionRate > 0 ? inBandRate / connectionRate : 0;
    state.counters["a_vs_d"] = plainRate > 0 ? connectionRate / plainRate : 0;
    if (connection == 0 || inBand == 0 || tls == 0 || plain == 0) state.SkipWithError("a transfer did not complete");
}
BENCHMARK(FilePullGiBVsTLSAndPlainTCP)->Iterations(1)->Unit(benchmark::kMillisecond);
