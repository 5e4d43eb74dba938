#include "Base/SerialQueue.h"

#include "Base/QueuedWork.h"
#include "Base/ThreadPriority.h"
#include "Base/TimerWindows.h"
#include "Base/WorkThreads.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::atomic<std::int64_t> idleLifetimeNs{std::chrono::nanoseconds(std::chrono::seconds(10)).count()};

}  // namespace

namespace WorkThreads {

void setIdleLifetime(Duration lifetime)
{
    idleLifetimeNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(lifetime).count());
}

Duration idleLifetime() { return std::chrono::nanoseconds(idleLifetimeNs.load()); }

}  // namespace WorkThreads

struct SerialQueue::State : std::enable_shared_from_this<SerialQueue::State> {
    using TimePoint = TimerWindows::TimePoint;

    QString name;
    Scheduler* scheduler = nullptr;
    QualityOfService qos = QualityOfService::unspecified;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    // Timers the thread waits for itself (system scheduler only), by due time.
    TimerWindows timers;
    TimerId nextTimerId = 0;
    bool stopping = false;
    // The thread is started with the first work and ends once the queue has had neither work nor
    // timers for the idle lifetime, so that a program at rest keeps no thread per queue.
    bool running = false;
    std::atomic<std::thread::id> threadId{};
    std::thread thread;

    // Moves the timers that are due by `now` to the work, in order of due time.
    void takeDueTimers(TimePoint now)
    {
        while (auto due = timers.takeDue(now)) work.push_back(std::move(*due));
    }

    // With the mutex held: starts the thread when none runs.
    void ensureThread()
    {
        if (running || stopping) return;
        running = true;
        // A thread that has left its loop for idleness is ending (it needs the lock no more): it is
        // waited for, so that no thread of the queue outlives it unseen.
        if (thread.joinable()) thread.join();
        thread = std::thread([state = shared_from_this()] { state->run(); });
    }

    void run()
    {
        // Linux keeps 15 bytes of a thread's name.
        pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
        applyQualityOfService(qos);
        std::unique_lock lock(mutex);
        threadId.store(std::this_thread::get_id());
        for (;;) {
            if (work.empty() && !stopping) {
                const TimePoint target = timers.target();
                if (target == TimePoint::max()) {
                    const Duration lifetime = WorkThreads::idleLifetime();
                    if (wake.wait_for(lock, lifetime,
                                      [this] { return stopping || !work.empty() || timers.target() != TimePoint::max(); }))
                        continue;
                    // Idle for the whole lifetime: the thread ends; the next work starts another.
                    running = false;
                    threadId.store(std::thread::id{});
                    return;
                }
                if (target > std::chrono::steady_clock::now()) {
                    wake.wait_until(lock, target);
                } else {
                    takeDueTimers(std::chrono::steady_clock::now());
                }
                continue;
            }
            if (work.empty()) {  // stopping, and everything queued has run
                running = false;
                return;
            }
            // Timers already due run with the work that woke the thread, in the same wake-up.
            if (!stopping) takeDueTimers(std::chrono::steady_clock::now());
            auto next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            next();
            lock.lock();
        }
    }

    bool enqueue(std::function<void()> item)
    {
        {
            std::lock_guard guard(mutex);
            if (stopping) return false;
            work.push_back(std::move(item));
            ensureThread();
        }
        wake.notify_one();
        return true;
    }
};

void applyQualityOfService(QualityOfService qos)
{
    switch (qos) {
    case QualityOfService::unspecified:
    case QualityOfService::userInitiated: return;
    case QualityOfService::utility:
        ThreadPriority::lowerCurrentThread(ThreadPriority::Level::utility);
        ThreadPriority::lowerCurrentThreadIO(ThreadPriority::Level::utility);
        return;
    case QualityOfService::background:
        ThreadPriority::lowerCurrentThread(ThreadPriority::Level::background);
        ThreadPriority::lowerCurrentThreadIO(ThreadPriority::Level::background);
        return;
    }
}

SerialQueue::SerialQueue(QString name, Scheduler& scheduler)
    : SerialQueue(std::move(name), QualityOfService::unspecified, scheduler)
{
}

SerialQueue::SerialQueue(QString name, QualityOfService qos, Scheduler& scheduler) : d(std::make_shared<State>())
{
    d->name = std::move(name);
    d->scheduler = &scheduler;
    d->qos = qos;
}

SerialQueue::~SerialQueue()
{
    std::thread thread;
    {
        std::lock_guard guard(d->mutex);
        d->stopping = true;
        thread = std::move(d->thread);
    }
    d->wake.notify_all();
    if (!thread.joinable()) return;
    // The thread keeps the state alive: a queue destroyed by its own work detaches the thread, which
    // still finishes that work and leaves the loop afterwards.
    if (isCurrent())
        thread.detach();
    else
        thread.join();
}

const QString& SerialQueue::name() const { return d->name; }

void SerialQueue::async(std::function<void()> work) { d->enqueue(std::move(work)); }

bool SerialQueue::sync(const std::function<void()>& work, Duration timeout)
{
    if (isCurrent()) {
        work();
        return true;
    }
    return QueuedWork::runAndWait([this](std::function<void()> job) { return d->enqueue(std::move(job)); }, work, timeout);
}

void SerialQueue::after(Duration delay, std::function<void()> work)
{
    std::weak_ptr<State> weak = d;
    d->scheduler->schedule(delay, [weak, work = std::move(work)]() mutable {
        if (auto state = weak.lock()) state->enqueue(std::move(work));
    });
}

SerialQueue::TimerId SerialQueue::afterWithLeeway(Duration delay, Duration leeway, std::function<void()> work)
{
    if (d->scheduler != &Scheduler::system()) return d->scheduler->scheduleWithLeeway(delay, leeway, std::move(work));
    TimerId id = 0;
    bool sooner = false;
    {
        std::lock_guard guard(d->mutex);
        if (d->stopping) return 0;
        id = ++d->nextTimerId;
        const TimerWindows::TimePoint target = d->timers.target();
        sooner = d->timers.add(id, delay, leeway, std::move(work)) < target;
        d->ensureThread();
    }
    // The thread only needs to wake when this timer must run before the one it waits for.
    if (sooner) d->wake.notify_one();
    return id;
}

void SerialQueue::cancelTimer(TimerId id)
{
    if (d->scheduler != &Scheduler::system()) {
        d->scheduler->cancel(id);
        return;
    }
    std::lock_guard guard(d->mutex);
    d->timers.cancel(id);
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == d->threadId.load(); }

namespace QueuedWork {

bool runAndWait(const std::function<bool(std::function<void()>)>& enqueue, const std::function<void()>& work, Duration timeout)
{
    struct Job {
        std::mutex mutex;
        std::condition_variable wake;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto job = std::make_shared<Job>();
    const bool queued = enqueue([job, &work] {
        {
            std::lock_guard guard(job->mutex);
            if (job->abandoned) return;  // the caller has gone: `work` no longer exists
            job->started = true;
        }
        job->wake.notify_all();
        work();
        std::lock_guard guard(job->mutex);
        job->done = true;
        job->wake.notify_all();
    });
    if (!queued) return false;  // a queue that is shutting down takes no more work
    std::unique_lock lock(job->mutex);
    if (job->wake.wait_for(lock, timeout, [&] { return job->started; })) {
        job->wake.wait(lock, [&] { return job->done; });
        return true;
    }
    job->abandoned = true;
    return false;
}

}  // namespace QueuedWork

namespace {

// The main thread's leeway timers on the system scheduler: one Qt timer of the main thread's event
// loop, armed for the least end of a window; due work also runs whenever the loop is about to
// wait, so that it shares a wake-up the thread makes for something else. Lives on the main thread
// as a child of the application object.
class MainTimers final : public QObject {
public:
    static MainTimers* instance()
    {
        static QPointer<MainTimers> timers;
        if (!timers && QCoreApplication::instance()) timers = new MainTimers(QCoreApplication::instance());
        return timers;
    }

    Scheduler::TimerId add(Duration delay, Duration leeway, std::function<void()> work)
    {
        const Scheduler::TimerId id = ++m_nextId;
        m_windows.add(id, delay, leeway, std::move(work));
        arm();
        return id;
    }

    void cancel(Scheduler::TimerId id)
    {
        if (m_windows.cancel(id)) arm();
    }

private:
    explicit MainTimers(QObject* parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &MainTimers::runDue);
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainTimers::runDue);
    }

    void runDue()
    {
        while (auto work = m_windows.takeDue(std::chrono::steady_clock::now())) (*work)();
        arm();
    }

    void arm()
    {
        const TimerWindows::TimePoint target = m_windows.target();
        if (target == TimerWindows::TimePoint::max()) {
            m_timer.stop();
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(target - std::chrono::steady_clock::now());
        const int ms = int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max()));
        // Already armed for that moment: left as it is.
        if (m_timer.isActive() && m_armedFor == target) return;
        m_armedFor = target;
        m_timer.start(ms);
    }

    TimerWindows m_windows;
    QTimer m_timer;
    TimerWindows::TimePoint m_armedFor{};
    Scheduler::TimerId m_nextId = 0;
};

}  // namespace

namespace MainQueue {

Scheduler::TimerId afterWithLeeway(Duration delay, Duration leeway, std::function<void()> work, Scheduler& scheduler)
{
    if (&scheduler != &Scheduler::system()) return scheduler.scheduleWithLeeway(delay, leeway, std::move(work));
    MainTimers* timers = MainTimers::instance();
    return timers ? timers->add(delay, leeway, std::move(work)) : 0;
}

void cancelTimer(Scheduler::TimerId id, Scheduler& scheduler)
{
    if (&scheduler != &Scheduler::system()) {
        scheduler.cancel(id);
        return;
    }
    if (MainTimers* timers = MainTimers::instance()) timers->cancel(id);
}

void async(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void after(Duration delay, std::function<void()> work, Scheduler& scheduler)
{
    scheduler.schedule(delay, [work = std::move(work)]() mutable {
        if (isCurrent())
            work();
        else
            async(std::move(work));
    });
}

bool isCurrent()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::function<void()> onMainThread(std::function<void()> work)
{
    return [work = std::move(work)] {
        if (isCurrent())
            work();
        else
            async(work);
    };
}

}  // namespace MainQueue

CancellationFlag::CancellationFlag() : m_flag(std::make_shared<std::atomic<bool>>(false)) { }
void CancellationFlag::cancel() const { m_flag->store(true); }
bool CancellationFlag::isCancelled() const { return m_flag->load(); }
