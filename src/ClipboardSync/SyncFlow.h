#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardSync/SyncNetQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

// The state of one long sequence of network waits (a handshake, a pairing, a session's reader, a
// file pull): its step, its connection and its timers live in a subclass, owned by the service
// through a shared_ptr. Every callback of the flow holds it weakly, so that a callback that arrives
// after the service dropped the flow, or after cancel(), does nothing. Callbacks run on the
// network queue; a step that needs the main thread hops there and back with onMain().
class SyncFlow : public std::enable_shared_from_this<SyncFlow> {
public:
    explicit SyncFlow(SyncNetQueue& queue) : m_queue(queue) { }
    virtual ~SyncFlow() { cancelTimers(); }
    SyncFlow(const SyncFlow&) = delete;
    SyncFlow& operator=(const SyncFlow&) = delete;

    SyncNetQueue& queue() const { return m_queue; }
    const CancellationFlag& cancellation() const { return m_cancellation; }
    bool isCancelled() const { return m_cancellation.isCancelled(); }

    // Ends the flow: no pending wait resumes it any more, and its time-outs are dropped.
    void cancel()
    {
        m_cancellation.cancel();
        cancelTimers();
    }

    // One wait: the completion to hand to an operation. Whichever comes first of the completion
    // and the time-out (when one is given) acts, exactly once: `resume` gets the value, or nothing
    // when the time-out won. Neither acts once the flow is gone or cancelled.
    template <typename Value>
    std::function<void(Value)> wait(std::optional<Duration> timeout, std::function<void(std::optional<Value>)> resume)
    {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto shared = std::make_shared<std::function<void(std::optional<Value>)>>(std::move(resume));
        std::weak_ptr<SyncFlow> weak = weak_from_this();
        auto timer = std::make_shared<std::atomic<SyncNetQueue::TimerId>>(0);
        if (timeout) {
            const SyncNetQueue::TimerId id = m_queue.after(*timeout, [weak, finished, shared, timer] {
                if (finished->exchange(true)) return;
                auto self = weak.lock();
                if (!self) return;
                self->forgetTimer(timer->load());
                if (!self->isCancelled()) (*shared)(std::nullopt);
            });
            timer->store(id);
            rememberTimer(id);
        }
        return [weak, finished, shared, timer](Value value) {
            if (finished->exchange(true)) return;
            auto self = weak.lock();
            if (!self) return;
            if (const SyncNetQueue::TimerId id = timer->load()) {
                self->m_queue.cancel(id);
                self->forgetTimer(id);
            }
            if (!self->isCancelled()) (*shared)(std::optional<Value>(std::move(value)));
        };
    }

    // Runs `step` on the main thread, then `then` with its result back on the network queue; both
    // only while the flow lives and is not cancelled.
    template <typename Value>
    void onMain(std::function<Value()> step, std::function<void(Value)> then)
    {
        std::weak_ptr<SyncFlow> weak = weak_from_this();
        MainQueue::async([weak, step = std::move(step), then = std::move(then)]() mutable {
            auto self = weak.lock();
            if (!self || self->isCancelled()) return;
            Value value = step();
            self->m_queue.async([weak, value = std::move(value), then = std::move(then)]() mutable {
                auto self = weak.lock();
                if (self && !self->isCancelled()) then(std::move(value));
            });
        });
    }

private:
    void rememberTimer(SyncNetQueue::TimerId id)
    {
        std::lock_guard guard(m_timersMutex);
        m_timers.insert(id);
    }
    void forgetTimer(SyncNetQueue::TimerId id)
    {
        std::lock_guard guard(m_timersMutex);
        m_timers.erase(id);
    }
    void cancelTimers()
    {
        std::set<SyncNetQueue::TimerId> timers;
        {
            std::lock_guard guard(m_timersMutex);
            timers.swap(m_timers);
        }
        for (SyncNetQueue::TimerId id : timers) m_queue.cancel(id);
    }

    SyncNetQueue& m_queue;
    CancellationFlag m_cancellation;
    std::mutex m_timersMutex;
    std::set<SyncNetQueue::TimerId> m_timers;
};
