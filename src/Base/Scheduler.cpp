#include "Base/Scheduler.h"

#include "Base/TimerWindows.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The process-wide timer thread: one ordered table of due work, served by one thread that sleeps
// until the work falls due. Work may carry a leeway: it runs at some moment between its due time
// and its due time plus the leeway. The thread sleeps until the earliest moment by which some work
// must have run (the least due time plus leeway) and then runs everything that is due by then, so
// that timers whose windows overlap fire in one wake-up instead of one each.
class SystemScheduler final : public Scheduler {
public:
    SystemScheduler() : m_thread([this] { run(); }) { }
    ~SystemScheduler() override
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    Duration uptime() const override
    {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }

    TimerId schedule(Duration delay, std::function<void()> work) override
    {
        return scheduleWithLeeway(delay, Duration::zero(), std::move(work));
    }

    TimerId scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> work) override
    {
        std::lock_guard guard(m_mutex);
        const TimerId id = ++m_nextId;
        const TimePoint latest = m_timers.add(id, delay, leeway, std::move(work));
        // The thread only needs to wake sooner when this work must run before its current target.
        if (latest < m_target) m_wake.notify_all();
        return id;
    }

    void cancel(TimerId id) override
    {
        std::lock_guard guard(m_mutex);
        m_timers.cancel(id);
    }

    void spend(Duration duration) override
    {
        if (duration > Duration::zero()) std::this_thread::sleep_for(std::min(duration, maxSpend));
    }

private:
    using TimePoint = TimerWindows::TimePoint;

    void run()
    {
        // Named, so that its wake-ups can be told from the main thread's.
        pthread_setname_np(pthread_self(), "Tovrane.Timers");
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_target = m_timers.target();
            if (m_target == TimePoint::max()) {
                m_wake.wait(lock);
                continue;
            }
            // A copy: work scheduled or cancelled while the thread waits moves the target, and the
            // loop computes it again when the thread wakes.
            if (m_target > std::chrono::steady_clock::now()) {
                m_wake.wait_until(lock, TimePoint(m_target));
                continue;
            }
            // Everything that is due by now runs in this wake-up, in order of due time.
            const auto now = std::chrono::steady_clock::now();
            while (!m_stopping) {
                auto work = m_timers.takeDue(now);
                if (!work) break;
                m_target = TimePoint::min();  // no notification needed while running
                lock.unlock();
                (*work)();
                lock.lock();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    TimerWindows m_timers;
    TimePoint m_target = TimePoint::max();
    TimerId m_nextId = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace

Scheduler& Scheduler::system()
{
    static SystemScheduler instance;
    return instance;
}

struct FakeScheduler::Impl {
    struct Key {
        Duration due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    mutable std::recursive_mutex mutex;
    Duration now{std::chrono::hours(1)};
    WallTime wallStart;
    Duration uptimeStart{std::chrono::hours(1)};
    std::map<Key, std::function<void()>> byDue;
    TimerId nextId = 0;
    Duration lastLeeway{0};
    bool takesLeeway = false;
};

FakeScheduler::FakeScheduler(WallTime wallStart) : d(std::make_unique<Impl>()) { d->wallStart = wallStart; }

FakeScheduler::~FakeScheduler() = default;

Duration FakeScheduler::uptime() const
{
    std::lock_guard guard(d->mutex);
    return d->now;
}

WallTime FakeScheduler::wallNow() const
{
    std::lock_guard guard(d->mutex);
    return d->wallStart + std::chrono::duration_cast<WallTime::duration>(d->now - d->uptimeStart);
}

Scheduler::TimerId FakeScheduler::schedule(Duration delay, std::function<void()> work)
{
    std::lock_guard guard(d->mutex);
    const TimerId id = ++d->nextId;
    d->byDue.emplace(Impl::Key{d->now + std::max(delay, Duration::zero()), id}, std::move(work));
    return id;
}

Scheduler::TimerId FakeScheduler::scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> work)
{
    std::lock_guard guard(d->mutex);
    d->lastLeeway = leeway;
    return schedule(d->takesLeeway ? delay + std::max(leeway, Duration::zero()) : delay, std::move(work));
}

void FakeScheduler::setTakesLeeway(bool takes)
{
    std::lock_guard guard(d->mutex);
    d->takesLeeway = takes;
}

Duration FakeScheduler::lastLeeway() const
{
    std::lock_guard guard(d->mutex);
    return d->lastLeeway;
}

void FakeScheduler::cancel(TimerId id)
{
    std::lock_guard guard(d->mutex);
    for (auto it = d->byDue.begin(); it != d->byDue.end(); ++it) {
        if (it->first.id == id) {
            d->byDue.erase(it);
            return;
        }
    }
}

void FakeScheduler::spend(Duration duration)
{
    if (duration <= Duration::zero()) return;
    const Duration target = uptime() + duration;
    std::lock_guard guard(d->mutex);
    d->now = std::max(d->now, target);
}

int FakeScheduler::advance(Duration by)
{
    Duration target;
    {
        std::lock_guard guard(d->mutex);
        target = d->now + std::max(by, Duration::zero());
    }
    int ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard guard(d->mutex);
            auto first = d->byDue.begin();
            if (first == d->byDue.end() || first->first.due > target) {
                d->now = std::max(d->now, target);  // another thread may have spent time meanwhile
                break;
            }
            d->now = std::max(d->now, first->first.due);
            work = std::move(first->second);
            d->byDue.erase(first);
        }
        work();
        ++ran;
    }
    return ran;
}

std::size_t FakeScheduler::pending() const
{
    std::lock_guard guard(d->mutex);
    return d->byDue.size();
}

Duration FakeScheduler::nextDueIn() const
{
    std::lock_guard guard(d->mutex);
    if (d->byDue.empty()) return Duration::max();
    return d->byDue.begin()->first.due - d->now;
}
