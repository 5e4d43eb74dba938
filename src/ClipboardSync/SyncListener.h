#pragma once

#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/SyncNetQueue.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The sharing service's TCP listener: one dual-stack socket ("[::]" with IPv4-mapped addresses, so
// IPv4 and IPv6 peers both reach it; plain IPv4 where the system has no IPv6) with local address
// reuse, watched on the network queue. Accepted sockets are handed on at once, non-blocking, with
// no-delay and keep-alive set by the connection that wraps them. Its state changes (ready with the
// bound port, failed with a description) are reported on the queue, like those of a system
// listener, after start().
class SyncListener : public std::enable_shared_from_this<SyncListener> {
public:
    struct StateEvent {
        enum Kind { ready, failed };
        Kind kind = ready;
        std::uint16_t port = 0;  // ready: the port bound
        QString error;  // failed: the system's description
    };
    using StateHandler = std::function<void(StateEvent)>;
    // Takes the socket; `host` is the peer's address text (empty when it has none).
    using ConnectionHandler = std::function<void(int socket, QString host)>;

    static constexpr int backlog = 128;

    // Creates, binds and listens on `port` (0: a port the system chooses); the system's description
    // of the failure otherwise.
    static SyncExpected<std::shared_ptr<SyncListener>, QString> create(SyncNetQueue& queue, std::uint16_t port);
    // Closes the socket (on the queue). The queue must outlive the listener.
    ~SyncListener();
    SyncListener(const SyncListener&) = delete;
    SyncListener& operator=(const SyncListener&) = delete;

    // Starts watching on the queue, then reports ready. The handlers run on the queue and only until
    // cancel().
    void start(StateHandler onState, ConnectionHandler onConnection);
    // Stops accepting and closes the socket; no handler runs afterwards. Any thread.
    void cancel();
    std::uint16_t port() const { return m_port; }

    // Tests: a failure (or a second ready) reported as the system would report it.
    void reportStateForTesting(StateEvent event);

private:
    struct Token { };

public:
    SyncListener(Token, SyncNetQueue& queue, int fd, std::uint16_t port);

private:
    // On the queue.
    void acceptAvailable();
    void pauseAccepting();
    void report(StateEvent event);
    void closeOnQueue();

    SyncNetQueue& m_queue;
    const std::uint16_t m_port;
    std::atomic<bool> m_cancelled{false};
    // Queue-only.
    int m_fd = -1;
    SyncNetQueue::WatchId m_watch = 0;
    SyncNetQueue::TimerId m_resume = 0;
    StateHandler m_onState;
    ConnectionHandler m_onConnection;
};
