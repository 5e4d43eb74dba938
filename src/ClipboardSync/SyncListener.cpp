#include "ClipboardSync/SyncListener.h"

#include "Base/Log.h"
#include "ClipboardSync/SyncConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

QString listenerErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A listening socket bound to `port` on every address of `family`; -1 with errno set on failure.
int listeningSocket(int family, std::uint16_t port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int result = 0;
    if (family == AF_INET6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result == 0) result = ::listen(fd, SyncListener::backlog);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::uint16_t boundPort(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return 0;
}

}  // namespace

SyncExpected<std::shared_ptr<SyncListener>, QString> SyncListener::create(SyncNetQueue& queue, std::uint16_t port)
{
    int fd = listeningSocket(AF_INET6, port);
    // Without IPv6 in the kernel the dual-stack socket cannot exist; IPv4 alone still serves.
    if (fd < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL)) fd = listeningSocket(AF_INET, port);
    if (fd < 0) return listenerErrorText(errno);
    return std::make_shared<SyncListener>(Token{}, queue, fd, boundPort(fd));
}

SyncListener::SyncListener(Token, SyncNetQueue& queue, int fd, std::uint16_t port) : m_queue(queue), m_port(port), m_fd(fd) { }

SyncListener::~SyncListener()
{
    auto cleanup = [&queue = m_queue, fd = m_fd, watch = m_watch, resume = m_resume] {
        if (watch) queue.unwatch(watch);
        if (resume) queue.cancel(resume);
        if (fd >= 0) ::close(fd);
    };
    if (m_queue.isCurrent())
        cleanup();
    else if (!m_queue.async(cleanup) && m_fd >= 0)
        ::close(m_fd);
}

void SyncListener::start(StateHandler onState, ConnectionHandler onConnection)
{
    std::weak_ptr<SyncListener> weak = weak_from_this();
    m_queue.async([weak, onState = std::move(onState), onConnection = std::move(onConnection)]() mutable {
        auto self = weak.lock();
        if (!self || self->m_cancelled || self->m_fd < 0) return;
        self->m_onState = std::move(onState);
        self->m_onConnection = std::move(onConnection);
        self->m_watch = self->m_queue.watch(self->m_fd, EPOLLIN, [weak](std::uint32_t events) {
            auto self = weak.lock();
            if (!self || self->m_cancelled) return;
            if (events & EPOLLERR) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(self->m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
                self->closeOnQueue();
                self->report({StateEvent::failed, 0, listenerErrorText(error ? error : EIO)});
                return;
            }
            self->acceptAvailable();
        });
        self->report({StateEvent::ready, self->m_port, {}});
    });
}

void SyncListener::acceptAvailable()
{
    for (int accepted = 0; accepted < 64 && m_fd >= 0 && !m_cancelled; ++accepted) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED || error == EPROTO) return;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // The connection stays in the backlog: wait a little instead of spinning on it.
                Log::sync().error(QStringLiteral("剪贴板共享暂时无法接受连接：%1").arg(listenerErrorText(error)));
                pauseAccepting();
                return;
            }
            closeOnQueue();
            report({StateEvent::failed, 0, listenerErrorText(error)});
            return;
        }
        const auto host = SyncConnection::extractHost(reinterpret_cast<const sockaddr*>(&peer));
        if (m_onConnection)
            m_onConnection(fd, host.value_or(QString()));
        else
            ::close(fd);
    }
}

void SyncListener::pauseAccepting()
{
    if (!m_watch || m_resume) return;
    m_queue.changeWatch(m_watch, 0);
    std::weak_ptr<SyncListener> weak = weak_from_this();
    m_resume = m_queue.after(std::chrono::milliseconds(500), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_resume = 0;
        if (self->m_watch && !self->m_cancelled) self->m_queue.changeWatch(self->m_watch, EPOLLIN);
    });
}

void SyncListener::report(StateEvent event)
{
    if (m_onState) m_onState(std::move(event));
}

void SyncListener::cancel()
{
    m_cancelled = true;
    std::weak_ptr<SyncListener> weak = weak_from_this();
    m_queue.async([weak] {
        if (auto self = weak.lock()) self->closeOnQueue();
    });
}

void SyncListener::closeOnQueue()
{
    if (m_watch) m_queue.unwatch(std::exchange(m_watch, 0));
    if (m_resume) m_queue.cancel(std::exchange(m_resume, 0));
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    m_onConnection = nullptr;
}

void SyncListener::reportStateForTesting(StateEvent event)
{
    std::weak_ptr<SyncListener> weak = weak_from_this();
    m_queue.async([weak, event = std::move(event)] {
        auto self = weak.lock();
        if (!self) return;
        if (event.kind == StateEvent::failed) self->closeOnQueue();
        self->report(event);
    });
}
