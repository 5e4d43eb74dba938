#include "ClipboardSync/SyncConnection.h"

#include "Base/Log.h"
#include "ClipboardSync/SyncNetQueue.h"
#include "Shared/Localization.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

using ConnectionError = SyncConnection::ConnectionError;

namespace {

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A refused or unreachable peer: the dial waits and tries again, as a connection that cannot be
// completed yet does.
bool dialMayRetry(int error)
{
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH || error == ETIMEDOUT || error == EADDRNOTAVAIL
           || error == ENETDOWN || error == EHOSTDOWN;
}

void setSocketOptions(int fd)
{
    const int on = 1;
    const int idle = 20;
    const int interval = 10;
    const int count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Grows `buffer` to hold `size` bytes with exactly that capacity (no growth reserve).
void growExactly(QByteArray& buffer, qsizetype size)
{
    buffer.reserve(size);
    buffer.resize(size);
}

}  // namespace

// One read waiting for bytes: a chunk, an exact count, or a whole packet (header, then payload).
struct SyncConnection::PendingRead {
    enum Mode { chunk, exact, packet } mode = chunk;
    std::int64_t minimum = 1;
    std::int64_t maximum = 0;  // chunk: most bytes; exact and packet: the count once known
    bool lengthKnown = false;
    unsigned char header[4] = {};
    int headerFilled = 0;
    std::int64_t maxLength = SyncConnection::packetLimit;
    bool decrypt = false;
    QByteArray buffer;
    std::int64_t filled = 0;
    ReceiveCompletion completion;
    std::optional<Duration> timeout;
    Duration waitStarted{};
    // A wait for bytes is under way: readiness for other reasons (a send) does not start a new one.
    bool waiting = false;
    SyncNetQueue::TimerId timer = 0;
};

struct SyncConnection::Impl {
    struct ResolvedAddress {
        sockaddr_storage address{};
        socklen_t length = 0;
    };

    std::optional<SyncEndpoint> endpoint;  // outgoing connections
    int fd = -1;
    bool ready = false;
    bool closed = false;
    bool started = false;
    int cancelCount = 0;
    std::shared_ptr<SyncCipher> sendCipher;
    std::shared_ptr<SyncCipher> recvCipher;
    SyncNetQueue::WatchId watch = 0;
    std::uint32_t watchEvents = 0;

    // Starting.
    ReadyCompletion startCompletion;
    SyncNetQueue::TimerId startTimer = 0;
    SyncNetQueue::TimerId redialTimer = 0;
    std::vector<ResolvedAddress> addresses;
    std::size_t addressIndex = 0;
    bool connecting = false;

    // Writing: packets in order, each header then payload.
    struct Outgoing {
        unsigned char header[4] = {};
        QByteArray payload;
        std::int64_t written = 0;  // of header and payload together
        SendCompletion completion;
        std::int64_t total() const { return 4 + std::int64_t(payload.size()); }
    };
    std::deque<Outgoing> outgoing;

    std::optional<PendingRead> read;
    std::int64_t receivedBytes = 0;
};

// --- making and starting ------------------------------------------------------------------------

SyncConnection::SyncConnection(SyncNetQueue& queue, std::optional<SyncEndpoint> endpoint, int socket)
    : m_queue(queue), d(std::make_unique<Impl>())
{
    d->endpoint = std::move(endpoint);
    d->fd = socket;
    m_socket = socket;
    if (d->endpoint) {
        m_initialRemoteHost = extractHost(d->endpoint->host);
    } else if (socket >= 0) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            m_initialRemoteHost = extractHost(reinterpret_cast<const sockaddr*>(&peer));
        d->ready = true;
    }
}

std::shared_ptr<SyncConnection> SyncConnection::connect(const SyncEndpoint& endpoint, SyncNetQueue& queue)
{
    return std::shared_ptr<SyncConnection>(new SyncConnection(queue, endpoint, -1));
}

std::shared_ptr<SyncConnection> SyncConnection::accepted(int socket, SyncNetQueue& queue)
{
    const int flags = ::fcntl(socket, F_GETFL);
    ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    setSocketOptions(socket);
    return std::shared_ptr<SyncConnection>(new SyncConnection(queue, std::nullopt, socket));
}

SyncConnection::~SyncConnection()
{
    // Completions still waiting run once, with closed, on the queue; the socket is let go there.
    std::vector<std::function<void()>> owed;
    if (d->startCompletion) owed.push_back([c = std::move(d->startCompletion)] { c(ConnectionError::makeClosed()); });
    if (d->read && d->read->completion)
        owed.push_back([c = std::move(d->read->completion)] { c(ConnectionError::makeClosed()); });
    for (auto& packet : d->outgoing)
        if (packet.completion)
            owed.push_back([c = std::move(packet.completion)] { c(SendError{ConnectionError::makeClosed()}); });
    std::vector<SyncNetQueue::TimerId> timers{d->startTimer, d->redialTimer, d->read ? d->read->timer : 0};
    auto cleanup = [&queue = m_queue, fd = d->fd, watch = d->watch, timers, owed = std::move(owed)] {
        if (watch) queue.unwatch(watch);
        if (fd >= 0) ::close(fd);
        for (SyncNetQueue::TimerId timer : timers)
            if (timer) queue.cancel(timer);
        for (const auto& run : owed) run();
    };
    if (m_queue.isCurrent())
        cleanup();
    else if (!m_queue.async(cleanup) && d->fd >= 0)
        ::close(d->fd);
}

void SyncConnection::startAndWaitReady(double timeoutSeconds, ReadyCompletion completion)
{
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    m_queue.async([this, weak, timeoutSeconds, completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        if (!self || d->closed) {
            completion(ConnectionError::makeClosed());
            return;
        }
        if (d->ready) {
            completion(std::nullopt);
            return;
        }
        if (d->started) {
            completion(ConnectionError::makeNetworkFailed(QStringLiteral("already starting")));
            return;
        }
        d->started = true;
        d->startCompletion = std::move(completion);
        d->startTimer = m_queue.after(seconds(timeoutSeconds), [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->d->startTimer = 0;
            self->close();
            if (auto done = std::exchange(self->d->startCompletion, nullptr)) done(ConnectionError::makeTimeout());
        });
        resolveAndDial();
    });
}

void SyncConnection::finishStart(std::optional<ConnectionError> error)
{
    if (d->startTimer) m_queue.cancel(std::exchange(d->startTimer, 0));
    if (d->redialTimer) m_queue.cancel(std::exchange(d->redialTimer, 0));
    if (auto done = std::exchange(d->startCompletion, nullptr)) done(std::move(error));
}

void SyncConnection::resolveAndDial()
{
    const QByteArray host = d->endpoint->host.toUtf8();
    const QByteArray port = QByteArray::number(d->endpoint->port);
    // An address needs no resolving: it is dialled at once.
    Impl::ResolvedAddress literal;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&literal.address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&literal.address);
    if (::inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(d->endpoint->port);
        literal.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(d->endpoint->port);
        literal.length = sizeof(sockaddr_in6);
    }
    if (literal.length != 0) {
        d->addresses = {literal};
        d->addressIndex = 0;
        dialNext();
        return;
    }
    // Names are resolved on a thread of their own, never on the queue; the answer comes back here.
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    std::thread([host, port, weak, post = m_queue.weakPoster()] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        std::vector<Impl::ResolvedAddress> addresses;
        if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) == 0) {
            for (addrinfo* a = found; a; a = a->ai_next) {
                if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
                Impl::ResolvedAddress resolved;
                std::memcpy(&resolved.address, a->ai_addr, a->ai_addrlen);
                resolved.length = a->ai_addrlen;
                addresses.push_back(resolved);
            }
            ::freeaddrinfo(found);
        }
        post([weak, addresses = std::move(addresses)]() mutable {
            auto self = weak.lock();
            if (!self || self->d->closed || !self->d->startCompletion) return;
            self->d->addresses = std::move(addresses);
            self->d->addressIndex = 0;
            self->dialNext();
        });
    }).detach();
}

void SyncConnection::dialNext()
{
    while (d->addressIndex < d->addresses.size()) {
        const Impl::ResolvedAddress& address = d->addresses[d->addressIndex];
        const int fd = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ++d->addressIndex;
            continue;
        }
        setSocketOptions(fd);
        d->fd = fd;
        m_socket = fd;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
            becomeReady();
            return;
        }
        const int error = errno;
        if (error == EINPROGRESS) {
            d->connecting = true;
            updateWatch();
            return;
        }
        dropSocket();
        if (!dialMayRetry(error)) {
            finishStart(ConnectionError::makeNetworkFailed(systemErrorText(error)));
            return;
        }
        ++d->addressIndex;
    }
    // Nothing answers yet (or the name does not resolve): wait and try again until the time-out.
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    d->redialTimer = m_queue.after(seconds(redialSeconds), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->d->redialTimer = 0;
        if (!self->d->closed && self->d->startCompletion) self->resolveAndDial();
    });
}

void SyncConnection::connectFinished()
{
    d->connecting = false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(d->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
        becomeReady();
        return;
    }
    dropSocket();
    if (!dialMayRetry(error)) {
        finishStart(ConnectionError::makeNetworkFailed(systemErrorText(error)));
        return;
    }
    ++d->addressIndex;
    dialNext();
}

void SyncConnection::becomeReady()
{
    d->ready = true;
    finishStart(std::nullopt);
    pump();
}

void SyncConnection::dropSocket()
{
    if (d->watch) m_queue.unwatch(std::exchange(d->watch, 0));
    d->watchEvents = 0;
    if (d->fd >= 0) ::close(d->fd);
    d->fd = -1;
    m_socket = -1;
    d->connecting = false;
}

// --- readiness ----------------------------------------------------------------------------------

void SyncConnection::updateWatch()
{
    std::uint32_t wanted = 0;
    if (d->fd >= 0 && !d->closed) {
        if (d->connecting) wanted |= EPOLLOUT;
        if (d->ready && d->read) wanted |= EPOLLIN;
        if (d->ready && !d->outgoing.empty()) wanted |= EPOLLOUT;
    }
    if (wanted == d->watchEvents) return;
    if (wanted == 0) {
        m_queue.unwatch(std::exchange(d->watch, 0));
    } else if (d->watch == 0) {
        std::weak_ptr<SyncConnection> weak = weak_from_this();
        d->watch = m_queue.watch(d->fd, wanted, [weak](std::uint32_t events) {
            if (auto self = weak.lock()) self->onReady(events);
        });
        if (d->watch == 0) wanted = 0;
    } else {
        m_queue.changeWatch(d->watch, wanted);
    }
    d->watchEvents = wanted;
}

void SyncConnection::onReady(std::uint32_t events)
{
    if (d->connecting) {
        connectFinished();
        return;
    }
    if (d->read && (events & (EPOLLIN | EPOLLERR | EPOLLHUP))) readAvailable();
    if (!d->outgoing.empty() && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) writeAvailable();
    updateWatch();
}

void SyncConnection::pump()
{
    if (d->closed || !d->ready) return;
    if (!d->outgoing.empty()) writeAvailable();
    if (d->read) readAvailable();
    updateWatch();
}

// --- writing ------------------------------------------------------------------------------------

void SyncConnection::failSend(SendCompletion completion, SendError error)
{
    m_queue.async([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void SyncConnection::sendRawPacket(QByteArray payload, bool encrypt, SendCompletion completion)
{
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    const bool queued = m_queue.async([this, weak, payload = std::move(payload), encrypt, completion]() mutable {
        auto self = weak.lock();
        if (!self || d->closed) {
            completion(SendError{ConnectionError::makeClosed()});
            return;
        }
        if (encrypt) {
            if (!d->sendCipher) {
                completion(SendError{ConnectionError::makeProtocolMismatch(QStringLiteral("cipher not active"))});
                return;
            }
            auto sealed = d->sendCipher->seal(payload);
            if (!sealed) {
                completion(SendError{sealed.error()});
                return;
            }
            payload = std::move(sealed.value());
        }
        if (std::int64_t(payload.size()) > packetLimit) {
            completion(SendError{SyncFrame::CodecError{SyncFrame::CodecError::frameTooLarge}});
            return;
        }
        Impl::Outgoing packet;
        const auto length = std::uint32_t(payload.size());
        packet.header[0] = static_cast<unsigned char>(length >> 24);
        packet.header[1] = static_cast<unsigned char>(length >> 16);
        packet.header[2] = static_cast<unsigned char>(length >> 8);
        packet.header[3] = static_cast<unsigned char>(length);
        packet.payload = std::move(payload);
        packet.completion = std::move(completion);
        d->outgoing.push_back(std::move(packet));
        pump();
    });
    if (!queued && completion) completion(SendError{ConnectionError::makeClosed()});
}

void SyncConnection::sendEncryptedFrame(const SyncFrame& frame, SendCompletion completion)
{
    auto encoded = SyncFrame::encode(frame);
    if (!encoded) {
        failSend(std::move(completion), SendError{encoded.error()});
        return;
    }
    sendRawPacket(std::move(encoded.value()), true, std::move(completion));
}

void SyncConnection::writeAvailable()
{
    constexpr std::size_t maxPackets = 32;
    while (!d->outgoing.empty() && d->fd >= 0) {
        iovec pieces[maxPackets * 2];
        int count = 0;
        for (std::size_t i = 0; i < d->outgoing.size() && i < maxPackets; ++i) {
            Impl::Outgoing& packet = d->outgoing[i];
            if (packet.written < 4) {
                pieces[count++] = iovec{packet.header + packet.written, std::size_t(4 - packet.written)};
                if (!packet.payload.isEmpty()) pieces[count++] = iovec{packet.payload.data(), std::size_t(packet.payload.size())};
            } else {
                const std::int64_t done = packet.written - 4;
                pieces[count++] = iovec{packet.payload.data() + done, std::size_t(packet.payload.size() - done)};
            }
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = std::size_t(count);
        const ssize_t sent = ::sendmsg(d->fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            const QString text = systemErrorText(errno);
            failWrites(ConnectionError::makeNetworkFailed(text));
            return;
        }
        std::int64_t left = sent;
        while (left > 0 && !d->outgoing.empty()) {
            Impl::Outgoing& packet = d->outgoing.front();
            const std::int64_t take = std::min(left, packet.total() - packet.written);
            packet.written += take;
            left -= take;
            if (packet.written == packet.total()) {
                SendCompletion done = std::move(packet.completion);
                d->outgoing.pop_front();
                if (done) done(std::nullopt);
            }
        }
    }
}

void SyncConnection::failWrites(const ConnectionError& error)
{
    std::deque<Impl::Outgoing> failed;
    failed.swap(d->outgoing);
    for (auto& packet : failed)
        if (packet.completion) packet.completion(SendError{error});
}

// --- reading ------------------------------------------------------------------------------------

void SyncConnection::receiveRawPacket(bool decrypt, std::optional<double> timeoutSeconds, ReceiveCompletion completion,
                                      std::int64_t maxLength)
{
    PendingRead read;
    read.mode = PendingRead::packet;
    read.decrypt = decrypt;
    read.maxLength = std::min(maxLength, packetLimit);
    startRead(std::move(read), timeoutSeconds, std::move(completion));
}

void SyncConnection::readExact(std::int64_t count, std::optional<double> timeoutSeconds, ReceiveCompletion completion)
{
    PendingRead read;
    read.mode = PendingRead::exact;
    read.maximum = std::max<std::int64_t>(count, 0);
    read.lengthKnown = true;
    startRead(std::move(read), timeoutSeconds, std::move(completion));
}

void SyncConnection::readChunk(std::int64_t minimum, std::int64_t maximum, std::optional<double> timeoutSeconds,
                               ReceiveCompletion completion)
{
    PendingRead read;
    read.mode = PendingRead::chunk;
    read.minimum = std::max<std::int64_t>(minimum, 1);
    read.maximum = std::max(maximum, read.minimum);
    read.lengthKnown = true;
    startRead(std::move(read), timeoutSeconds, std::move(completion));
}

void SyncConnection::startRead(PendingRead read, std::optional<double> timeoutSeconds, ReceiveCompletion completion)
{
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    const bool queued = m_queue.async([this, weak, read = std::move(read), timeoutSeconds, completion]() mutable {
        auto self = weak.lock();
        if (!self || d->closed) {
            completion(ConnectionError::makeClosed());
            return;
        }
        if (d->read) {
            completion(ConnectionError::makeProtocolMismatch(QStringLiteral("another read is waiting")));
            return;
        }
        if (read.mode == PendingRead::exact && read.maximum == 0) {
            completion(QByteArray());
            return;
        }
        read.completion = std::move(completion);
        if (timeoutSeconds) read.timeout = seconds(*timeoutSeconds);
        if (read.mode == PendingRead::chunk) growExactly(read.buffer, qsizetype(read.maximum));
        if (read.mode == PendingRead::exact) growExactly(read.buffer, qsizetype(std::min(read.maximum, receiveGrowth)));
        d->read = std::move(read);
        if (d->ready) {
            readAvailable();
            updateWatch();
        } else {
            waitForBytes();
        }
    });
    if (!queued && completion) completion(ConnectionError::makeClosed());
}

void SyncConnection::waitForBytes()
{
    PendingRead& read = *d->read;
    if (!read.timeout || read.waiting) return;
    read.waiting = true;
    read.waitStarted = m_queue.scheduler().uptime();
    if (read.timer) return;  // the armed timer looks at the new start when it falls due
    armReadTimer(*read.timeout);
}

void SyncConnection::armReadTimer(Duration delay)
{
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    d->read->timer = m_queue.after(delay, [weak] {
        auto self = weak.lock();
        if (!self || !self->d->read) return;
        PendingRead& read = *self->d->read;
        read.timer = 0;
        // Each single wait for bytes is bounded: one that began later has time left.
        const Duration left = read.waitStarted + *read.timeout - self->m_queue.scheduler().uptime();
        if (left > Duration::zero()) {
            self->armReadTimer(left);
            return;
        }
        self->close();
        self->finishRead(ConnectionError::makeTimeout());
    });
}

void SyncConnection::finishRead(SyncExpected<QByteArray, ConnectionError> result)
{
    if (!d->read) return;
    PendingRead read = std::move(*d->read);
    d->read.reset();
    if (read.timer) m_queue.cancel(read.timer);
    updateWatch();
    if (read.completion) read.completion(std::move(result));
}

void SyncConnection::readAvailable()
{
    while (d->read && d->fd >= 0) {
        PendingRead& read = *d->read;
        unsigned char* target = nullptr;
        std::int64_t room = 0;
        if (read.mode == PendingRead::packet && !read.lengthKnown) {
            target = read.header + read.headerFilled;
            room = 4 - read.headerFilled;
        } else {
            if (read.filled == std::int64_t(read.buffer.size()))
                growExactly(read.buffer, qsizetype(std::min(read.maximum, read.filled + receiveGrowth)));
            target = reinterpret_cast<unsigned char*>(read.buffer.data()) + read.filled;
            room = std::int64_t(read.buffer.size()) - read.filled;
        }
        const ssize_t got = ::recv(d->fd, target, std::size_t(room), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitForBytes();
                return;
            }
            finishRead(ConnectionError::makeNetworkFailed(systemErrorText(errno)));
            return;
        }
        if (got == 0) {
            finishRead(ConnectionError::makeClosed());
            return;
        }
        d->receivedBytes += got;
        read.waiting = false;
        if (read.mode == PendingRead::packet && !read.lengthKnown) {
            read.headerFilled += int(got);
            if (read.headerFilled < 4) continue;
            const std::uint32_t length = (std::uint32_t(read.header[0]) << 24) | (std::uint32_t(read.header[1]) << 16)
                                         | (std::uint32_t(read.header[2]) << 8) | std::uint32_t(read.header[3]);
            if (length == 0 || std::int64_t(length) > read.maxLength) {
                finishRead(ConnectionError::makeInvalidFrameLength(length));
                return;
            }
            read.lengthKnown = true;
            read.maximum = length;
            growExactly(read.buffer, qsizetype(std::min<std::int64_t>(length, receiveGrowth)));
            continue;
        }
        read.filled += got;
        if (read.mode == PendingRead::chunk) {
            if (read.filled < read.minimum) continue;
            read.buffer.resize(qsizetype(read.filled));
            finishRead(std::move(read.buffer));
            return;
        }
        if (read.filled < read.maximum) continue;
        QByteArray payload = std::move(read.buffer);
        if (read.mode == PendingRead::packet && read.decrypt) {
            if (!d->recvCipher) {
                finishRead(ConnectionError::makeProtocolMismatch(QStringLiteral("cipher not active")));
                return;
            }
            auto opened = d->recvCipher->open(payload);
            if (!opened) {
                finishRead(ConnectionError::makeAuthenticationFailed());
                return;
            }
            payload = std::move(opened.value());
        }
        finishRead(std::move(payload));
        return;
    }
}

// --- ciphers, closing, hosts --------------------------------------------------------------------

std::optional<VoskSyncCrypto::CryptoError> SyncConnection::activateCipher(const QByteArray& sendKey, const QByteArray& recvKey)
{
    auto sealing = SyncCipher::create(sendKey, recvKey);
    if (!sealing) return sealing.error();
    auto opening = SyncCipher::create(sendKey, recvKey);
    if (!opening) return opening.error();
    auto install = [&] {
        d->sendCipher = sealing.value();
        d->recvCipher = opening.value();
    };
    if (m_queue.isCurrent()) {
        install();
    } else if (!m_queue.sync(install, std::chrono::seconds(30))) {
        // The queue is stuck or shutting down: the connection cannot carry sealed traffic, so it
        // ends, and every later send or receive fails with closed.
        Log::sync().error(QStringLiteral("网络队列无响应，连接已关闭"));
        close();
    }
    return std::nullopt;
}

void SyncConnection::close()
{
    std::weak_ptr<SyncConnection> weak = weak_from_this();
    m_queue.async([weak] {
        auto self = weak.lock();
        if (!self || self->d->closed) return;
        Impl& d = *self->d;
        d.closed = true;
        ++d.cancelCount;
        if (d.fd >= 0) ::shutdown(d.fd, SHUT_RDWR);
        self->dropSocket();
        self->finishStart(ConnectionError::makeClosed());
        self->finishRead(ConnectionError::makeClosed());
        self->failWrites(ConnectionError::makeClosed());
    });
}

std::optional<QString> SyncConnection::remoteHost() const
{
    if (m_initialRemoteHost && !m_initialRemoteHost->isEmpty()) return m_initialRemoteHost;
    const int fd = m_socket.load();
    if (fd < 0) return std::nullopt;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;
    auto host = extractHost(reinterpret_cast<const sockaddr*>(&peer));
    if (!host || host->isEmpty()) return std::nullopt;
    return host;
}

QString SyncConnection::ipv4String(const unsigned char bytes[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

std::optional<QString> SyncConnection::extractHost(const sockaddr* address)
{
    if (!address) return std::nullopt;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return ipv4String(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        char text[INET6_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return std::nullopt;
        QString host = QString::fromLatin1(text);
        host = host.left(host.indexOf(QLatin1Char('%')));
        if (host.toLower().startsWith(QStringLiteral("::ffff:"))) host = host.mid(7);
        return host;
    }
    return std::nullopt;
}

std::optional<QString> SyncConnection::extractHost(const QString& hostText)
{
    if (hostText.isEmpty()) return std::nullopt;
    const QByteArray withoutZone = hostText.left(hostText.indexOf(QLatin1Char('%'))).toLatin1();
    sockaddr_in6 v6{};
    if (hostText.contains(QLatin1Char(':')) && ::inet_pton(AF_INET6, withoutZone.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return extractHost(reinterpret_cast<const sockaddr*>(&v6));
    }
    sockaddr_in v4{};
    if (::inet_pton(AF_INET, hostText.toLatin1().constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return extractHost(reinterpret_cast<const sockaddr*>(&v4));
    }
    return hostText;  // a name, as it is
}

std::int64_t SyncConnection::receiveBufferCapacityForTesting() const
{
    std::int64_t capacity = -1;
    m_queue.sync([&] { capacity = d->read ? std::int64_t(d->read->buffer.capacity()) : 0; });
    return capacity;
}

int SyncConnection::cancelCountForTesting() const
{
    int count = -1;
    m_queue.sync([&] { count = d->cancelCount; });
    return count;
}

bool SyncConnection::readWaitingForTesting() const
{
    bool waiting = false;
    m_queue.sync([&] { waiting = d->read && d->read->waiting; });
    return waiting;
}

std::int64_t SyncConnection::receivedBytesForTesting() const
{
    std::int64_t count = -1;
    m_queue.sync([&] { count = d->receivedBytes; });
    return count;
}

QString describeSyncConnectionError(const SyncConnection::ConnectionError& error, const SyncEndpoint& endpoint)
{
    using Error = SyncConnection::ConnectionError;
    switch (error.kind) {
    case Error::rejected:
        if (error.text == QLatin1String("wrong_group"))
            return L("地址可达，但对方不在同一共享组。请先配对或使用同一个群组邀请码");
        if (error.text == QLatin1String("revoked")) return L("对方已移除本设备，需要重新配对才能加入");
        return L("对方拒绝了连接（%@）", error.text);
    case Error::timeout: return L("连接 %@ 超时，请确认对方已开启共享且防火墙已放行端口", endpoint.formatted());
    case Error::authenticationFailed: return L("身份校验失败，请确认两台电脑使用同一个群组邀请码");
    case Error::closed:
    case Error::networkFailed:
    case Error::protocolMismatch:
    case Error::invalidFrameLength: break;
    }
    return L("无法连接到 %@，请确认对方在同一局域网/虚拟局域网且已开启共享", endpoint.formatted());
}
