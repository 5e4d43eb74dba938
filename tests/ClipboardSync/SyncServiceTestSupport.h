#pragma once

#include "Base/SerialQueue.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Runs the main thread's events until `condition` holds, at most `limit` of real time: for what
// arrives from sockets; timers are the fake scheduler's.
inline bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        QCoreApplication::processEvents();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the main thread's events until the work queued there before this call has run: whatever
// earlier work handed to the main thread has been handled then.
inline bool mainQueueRoundTrip()
{
    auto reached = std::make_shared<bool>(false);
    MainQueue::async([reached] { *reached = true; });
    return spinUntil([reached] { return *reached; });
}

// A TCP port nobody listens on now.
inline std::uint16_t freeTCPPort()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin6_port);
}

// The sockets this process holds open.
inline int openSocketCount()
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (const dirent* entry = ::readdir(dir)) {
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0) ++count;
    }
    ::closedir(dir);
    return count;
}

// A client that speaks the protocol by hand over a blocking socket.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    explicit RawPeer(int acceptedFd) : m_fd(acceptedFd), m_connected(acceptedFd >= 0) { }
    ~RawPeer()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return m_connected; }

    bool sendPacket(const QByteArray& payload)
    {
        return writeHeader(m_fd, std::uint32_t(payload.size()))
               && writeAll(m_fd, payload.constData(), std::size_t(payload.size()));
    }
    // One packet's payload; none when the peer closed or nothing came within `limit`.
    std::optional<QByteArray> readPacket(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto header = readExactly(4, limit);
        if (!header) return std::nullopt;
        const std::uint32_t length = SyncFrame::readBigEndianUInt32(*header, 0);
        if (length > 1'000'000) return std::nullopt;
        return readExactly(qsizetype(length), limit);
    }
    // True when the peer closed the connection within `limit` with nothing (more) sent.
    bool closedWithoutReply(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        if (!readable(limit)) return false;
        char byte = 0;
        return ::recv(m_fd, &byte, 1, 0) <= 0;
    }
    // True when nothing at all happened on the connection within `limit`.
    bool quietFor(std::chrono::milliseconds limit) { return !readable(limit); }
    // Whether something (bytes or the end) can be read within `limit`; the main thread's events run
    // meanwhile, since the service answers from there.
    bool readable(std::chrono::milliseconds limit)
    {
        return spinUntil(
            [&] {
                pollfd ready{m_fd, POLLIN, 0};
                return ::poll(&ready, 1, 0) == 1;
            },
            limit);
    }

private:
    std::optional<QByteArray> readExactly(qsizetype count, std::chrono::milliseconds limit)
    {
        QByteArray bytes;
        while (bytes.size() < count) {
            if (!readable(limit)) return std::nullopt;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, std::size_t(std::min<qsizetype>(count - bytes.size(), sizeof buffer)), 0);
            if (got <= 0) return std::nullopt;
            bytes.append(buffer, got);
        }
        return bytes;
    }

    int m_fd = -1;
    bool m_connected = false;
};

// Returns once the device listening on `port` has taken in every connection opened to it before:
// it takes them in the order they came, and one opened now, whose hello does not decode, has been
// closed.
inline bool takenInSoFar(std::uint16_t port)
{
    RawPeer marker(port);
    return marker.sendPacket(QByteArrayLiteral("{")) && marker.closedWithoutReply(std::chrono::seconds(5));
}

// Fills the handshake slots that the device listening on `port` has free for this computer, which
// must be `count`: as many connections are let in and left waiting for their hello, and the next
// one is closed unanswered. The connections let in stay open while the result lives.
inline std::vector<std::unique_ptr<RawPeer>> fillHandshakeSlots(std::uint16_t port, int count)
{
    std::vector<std::unique_ptr<RawPeer>> in;
    for (int i = 0; i < count; ++i) in.push_back(std::make_unique<RawPeer>(port));
    RawPeer refused(port);
    EXPECT_TRUE(refused.closedWithoutReply(std::chrono::seconds(5))) << "no more than " << count << " let in";
    // The device took them in before the refused one: one it closed would be seen closed by now.
    for (auto& peer : in) EXPECT_TRUE(peer->quietFor(std::chrono::milliseconds(1))) << "fewer than " << count << " let in";
    return in;
}

// One device: its identity in a folder of its own and its received-files cache, and the service.
struct SyncDevice {
    TempFolder folder;
    std::shared_ptr<SyncIdentityStore> store;
    std::shared_ptr<SyncCacheManager> cache;
    // Where the service prepares images and manifests and keeps its cache: a test may hold it.
    QThreadPool workers;
    // The queue the service's sockets run on, handed to it: a test runs what it holds.
    std::shared_ptr<SyncNetQueue> netQueue;
    std::unique_ptr<LiveClipboardSyncService> service;

    SyncDevice(const QString& deviceID, const QByteArray& groupKey, bool discovery = false,
               const std::function<void(SyncIdentity&)>& edit = {},
               std::uint16_t discoveryPort = LiveClipboardSyncService::beaconPort)
    {
        store = std::make_shared<SyncIdentityStore>(folder.file(QStringLiteral("Sync")));
        SyncIdentity identity;
        identity.deviceID = deviceID;
        identity.groupKey = groupKey;
        if (edit) edit(identity);
        store->save(identity);
        cache = std::make_shared<SyncCacheManager>(folder.file(QStringLiteral("SharedFiles")));
        auto facilities = LiveClipboardSyncService::Facilities::ofHost();
        netQueue = facilities.netQueue;
        service = std::make_unique<LiveClipboardSyncService>(std::move(facilities), store, cache, discovery, SyncPlatform::macos,
                                                             discoveryPort, &workers);
    }
    ~SyncDevice()
    {
        service.reset();
        netQueue.reset();
        workers.waitForDone();
    }

    // The service made anew (without discovery) with `facilities`, their network queue the one
    // the test runs.
    void remakeService(LiveClipboardSyncService::Facilities facilities)
    {
        service.reset();
        netQueue = facilities.netQueue;
        service = std::make_unique<LiveClipboardSyncService>(std::move(facilities), store, cache, false, SyncPlatform::macos,
                                                             LiveClipboardSyncService::beaconPort, &workers);
    }

    // Starts sharing on a port of the system's choice and waits until it listens.
    bool startListening(std::uint16_t port = 0)
    {
        ClipboardSyncConfig config;
        config.enabled = true;
        config.listenPort = port ? port : freeTCPPort();
        service->apply(config);
        return spinUntil([&] { return service->listenPort.value() != 0; });
    }
    void settleQueue()
    {
        for (int i = 0; i < 6; ++i) netQueue->sync([] {});
    }
    // Runs what the network queue and the main thread hold, and what that hands from one to the
    // other, a few hops deep: for what must not follow from the work done so far.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            settleQueue();
            mainQueueRoundTrip();
        }
    }
};

inline QByteArray groupKeyOf(char fill) { return QByteArray(32, fill); }

// A device that answers the handshake on a listener of its own and then does nothing more: it
// takes each authenticated connection (or pairing request) and leaves the rest of the exchange to
// the test, which plays that device.
class AnsweringPeer {
public:
    struct Taken {
        HandshakeMode mode = HandshakeMode::sync;
        // For a pairing request: the hello with its key and nonce decoded.
        SyncHandshake::CheckedHello hello;
        std::shared_ptr<SyncConnection> connection;
    };

    AnsweringPeer(SyncNetQueue& queue, const QString& deviceID, const QByteArray& groupKey) : m_queue(queue)
    {
        m_local.deviceID = deviceID;
        m_local.groupKey = groupKey;
        m_local.deviceName = QStringLiteral("Answering");
        m_local.listenPort = m_listener.port();
    }
    std::uint16_t port() const { return m_listener.port(); }
    SyncEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), port()}; }
    // Whether no connection waits to be taken (one that does is closed).
    bool idle()
    {
        const int socket = m_listener.accept(std::chrono::milliseconds(0));
        if (socket >= 0) ::close(socket);
        return socket < 0;
    }

    // Accepts the next connection and answers its handshake; what it took, none when nothing came
    // or the handshake failed.
    std::optional<Taken> take()
    {
        // The main thread's events run meanwhile: the dialler may start from there.
        int socket = -1;
        if (!spinUntil([&] { return (socket = m_listener.accept(std::chrono::milliseconds(0))) >= 0; })) return std::nullopt;
        auto taken = std::make_shared<std::optional<Taken>>();
        auto ended = std::make_shared<bool>(false);
        SyncHandshake::Incoming::Callbacks callbacks;
        const SyncHandshake::LocalSide local = m_local;
        callbacks.localSide = [local]() -> std::optional<SyncHandshake::LocalSide> { return local; };
        callbacks.sessionHints = [] { return std::vector<PeerHint>{}; };
        callbacks.pairing = [taken](SyncHandshake::Incoming::Pairing pairing) {
            *taken = Taken{HandshakeMode::pair, std::move(pairing.hello), std::move(pairing.connection)};
        };
        callbacks.authenticated = [taken](SyncHandshake::Incoming::Authenticated authenticated) {
            SyncHandshake::CheckedHello hello;
            hello.hello = authenticated.hello;
            *taken = Taken{authenticated.mode, std::move(hello), std::move(authenticated.connection)};
        };
        callbacks.ended = [ended] { *ended = true; };
        auto flow = std::make_shared<SyncHandshake::Incoming>(m_queue, SyncConnection::accepted(socket, m_queue),
                                                              QStringLiteral("127.0.0.1"), std::move(callbacks));
        m_flows.push_back(flow);
        flow->run();
        spinUntil([&] { return *ended; });
        return *taken;
    }

private:
    SyncNetQueue& m_queue;
    LoopbackListener m_listener;
    SyncHandshake::LocalSide m_local;
    // Each flow until the peer goes (the flows have ended by then).
    std::vector<std::shared_ptr<SyncHandshake::Incoming>> m_flows;
};

// Puts an item into a cache folder as a pull leaves it: a folder holding one file of `bytes` bytes
// (sparse, so that a large one costs no disk), the folder last changed `age` ago. Whether it was made.
inline bool putCachedItem(const QString& cacheRoot, const QString& name, std::int64_t bytes, std::chrono::seconds age)
{
    const QString folder = cacheRoot + QLatin1Char('/') + name;
    QFile file(folder + QStringLiteral("/file.bin"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || !file.resize(bytes)) return false;
    file.close();
    const std::int64_t when = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()
                                                                               - age)
                                  .count();
    const timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0) == 0;
}
