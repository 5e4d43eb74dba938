#pragma once

#include "Base/Scheduler.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The sharing service's network queue: one thread that runs work one piece at a time in the order
// it was given, and watches sockets for readiness between pieces. Its timers come from a Scheduler
// (the host's, or a test's fake one): a timer falls due there and its work is queued here, so every
// callback of every connection runs on this one thread.
class SyncNetQueue {
public:
    using TimerId = std::uint64_t;
    using WatchId = std::uint64_t;
    // The epoll events that are ready (EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP …).
    using ReadyHandler = std::function<void(std::uint32_t events)>;

    static constexpr const char* defaultName = "Tovrane.ClipboardSync.net";

    explicit SyncNetQueue(Scheduler& scheduler, QString name = QString::fromLatin1(defaultName));
    // Runs the work already queued, then stops the thread; every watch ends, timers that fall due
    // later are dropped. Must not be called from the queue itself.
    ~SyncNetQueue();
    SyncNetQueue(const SyncNetQueue&) = delete;
    SyncNetQueue& operator=(const SyncNetQueue&) = delete;

    const QString& name() const;
    Scheduler& scheduler() const;
    bool isCurrent() const;

    // False once the queue is shutting down (the work is dropped).
    bool async(std::function<void()> work);
    // A function that queues work here while the queue lives and drops it afterwards; for threads
    // that may outlive the queue (a name resolver).
    std::function<bool(std::function<void()>)> weakPoster() const;
    // Runs `work` on the queue and waits for it, at most `timeout` for it to start (then it is
    // dropped and false returned). Refused (false, nothing run) when called from the queue itself.
    bool sync(const std::function<void()>& work, Duration timeout = std::chrono::seconds(30));
    // Queues `work` once `delay` has passed on the scheduler. A timer cancelled on the queue before
    // its work has run never runs, even when it already fell due. A leeway lets the scheduler run
    // it up to that much later, to coalesce wake-ups.
    TimerId after(Duration delay, std::function<void()> work, Duration leeway = Duration::zero());
    void cancel(TimerId timer);

    // Socket watches; on the queue only. The handler runs on the queue while the socket is ready for
    // `events` (level-triggered). The socket stays the caller's: unwatch before closing it.
    WatchId watch(int fd, std::uint32_t events, ReadyHandler handler);
    void changeWatch(WatchId watch, std::uint32_t events);
    void unwatch(WatchId watch);
    std::size_t watchCount() const;  // on the queue

private:
    struct State;
    std::shared_ptr<State> d;
};
