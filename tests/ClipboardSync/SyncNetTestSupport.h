#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// What a completion delivered, for a test to wait on. Waits are bounded in real time and are for
// socket events only; timers are driven by the fake scheduler.
template <typename T>
class Outcome {
public:
    void set(T value)
    {
        std::lock_guard guard(m_mutex);
        ++m_calls;
        if (!m_value) m_value.emplace(std::move(value));
        m_wake.notify_all();
    }
    std::function<void(T)> callback()
    {
        return [this](T value) { set(std::move(value)); };
    }
    std::optional<T> wait(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, limit, [&] { return m_value.has_value(); });
        return m_value;
    }
    bool arrived()
    {
        std::lock_guard guard(m_mutex);
        return m_value.has_value();
    }
    int calls()
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<T> m_value;
    int m_calls = 0;
};

// Polls `condition` until it holds, at most `limit` of real time: for effects of socket events.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A listening TCP socket on 127.0.0.1 with a port of the system's choice.
class LoopbackListener {
public:
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(m_fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }

    // The next connection, or -1 after `limit`.
    int accept(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, int(limit.count())) != 1) return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

    // A plain blocking client socket connected to this listener.
    int dial() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// Writes all of `size` bytes to a blocking socket.
inline bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, p, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        p += sent;
        size -= std::size_t(sent);
    }
    return true;
}

inline bool writeHeader(int fd, std::uint32_t length)
{
    const unsigned char header[4] = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    return writeAll(fd, header, 4);
}
