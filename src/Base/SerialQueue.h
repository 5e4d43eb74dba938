#pragma once

#include "Base/Scheduler.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// How urgent a queue's work is: its thread's nice value and I/O priority (ThreadPriority).
// `unspecified` leaves the thread as it was started; `userInitiated` is the process's own priority.
enum class QualityOfService { unspecified, userInitiated, utility, background };

// Applies `qos` to the calling thread (lowering only).
void applyQualityOfService(QualityOfService qos);

// A named queue that runs work one piece at a time, in the order it was given, on a thread of its
// own. Destroying the queue finishes the work already queued, then stops the thread; delayed work
// that falls due after that is dropped.
class SerialQueue {
public:
    explicit SerialQueue(QString name, Scheduler& scheduler = Scheduler::system());
    // A queue whose thread runs at `qos`.
    SerialQueue(QString name, QualityOfService qos, Scheduler& scheduler = Scheduler::system());
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& name() const;

    void async(std::function<void()> work);
    // Runs `work` on the queue and waits for it. Called from the queue itself it runs at once.
    // Waits at most `timeout` for the work to start: work that has not started by then is dropped
    // and false returned (the queue is stuck behind other work); work that has started is waited
    // for to its end, so it may safely use the caller's locals.
    bool sync(const std::function<void()>& work, Duration timeout = std::chrono::seconds(30));
    // Queues `work` once `delay` has passed on the queue's scheduler.
    void after(Duration delay, std::function<void()> work);
    // A timer for work of the queue: `work` runs once `delay` has passed, at the latest `leeway`
    // after that. On the system scheduler the queue's own thread waits for it and runs it, so that
    // a tick wakes that thread alone (no hop from the timer thread), together with other queued
    // work that wakes the thread inside its window. On another scheduler it is that scheduler's
    // leeway work and runs where that scheduler runs work (the fake one: on the thread that
    // advances it, at its due time); work that must run on the queue checks isCurrent() and hops.
    // Returns an id for cancelTimer().
    using TimerId = Scheduler::TimerId;
    TimerId afterWithLeeway(Duration delay, Duration leeway, std::function<void()> work);
    // Cancels a timer that has not started; unknown or finished ids are ignored.
    void cancelTimer(TimerId id);

    // Whether the calling thread is this queue's thread.
    bool isCurrent() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

// The main thread's queue: the Qt event loop of the application object.
namespace MainQueue {
void async(std::function<void()> work);
// Queues `work` on the main thread once `delay` has passed on `scheduler`. When the scheduler fires
// on the main thread itself (the fake one, advanced by a test) the work runs right there.
void after(Duration delay, std::function<void()> work, Scheduler& scheduler = Scheduler::system());
bool isCurrent();
// `work` made to run on the main thread wherever it is called: at once when called there, queued
// there otherwise (for a scheduler's timer, which may fire on a thread of its own).
std::function<void()> onMainThread(std::function<void()> work);
// A timer for work of the main thread: `work` runs on the main thread once `delay` has passed, at
// the latest `leeway` after that. On the system scheduler the main thread's event loop waits for it
// itself, so that it wakes that thread alone (no timer thread), and runs it before the end of its
// window when the thread is awake anyway (it is about to wait again and the work is due). On
// another scheduler it is that scheduler's leeway work (the fake one runs it on the thread that
// advances it, at its due time). Main thread only. Returns an id for cancelTimer().
Scheduler::TimerId afterWithLeeway(Duration delay, Duration leeway, std::function<void()> work,
                                   Scheduler& scheduler = Scheduler::system());
// Cancels such a timer that has not run; unknown or finished ids are ignored. Main thread only.
void cancelTimer(Scheduler::TimerId id, Scheduler& scheduler = Scheduler::system());
}  // namespace MainQueue

// A flag that long work checks between steps; copies share one flag.
class CancellationFlag {
public:
    CancellationFlag();
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
