#pragma once

#include "Base/SerialQueue.h"
#include "ClipboardSync/LiveClipboardSyncService.h"
#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncIdentityStore.h"
#include "ClipboardSync/SyncNetTestSupport.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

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
    std::deque<LiveClipboardSyncService::HandOff> handOffs;

    SyncDevice(const QString& deviceID, const QByteArray& groupKey, bool discovery = false,
               const std::function<void(SyncIdentity&)>& edit = {}, bool takeHandOffs = true,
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
        if (takeHandOffs)
            service->testing.handOff = [this](LiveClipboardSyncService::HandOff handOff) {
                handOffs.push_back(std::move(handOff));
            };
    }
    ~SyncDevice()
    {
        handOffs.clear();
        service.reset();
        netQueue.reset();
        workers.waitForDone();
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
