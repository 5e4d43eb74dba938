#include "ClipboardSync/SyncNetQueue.h"

#include "Base/Log.h"
#include "Base/QueuedWork.h"
#include "Base/WorkThreads.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

struct SyncNetQueue::State : std::enable_shared_from_this<SyncNetQueue::State> {
    QString name;
    Scheduler* scheduler = nullptr;
    int epollFD = -1;
    int wakeFD = -1;

    std::mutex mutex;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    // The thread starts with the first work and ends once the queue has watched no socket and had no
    // work for the idle lifetime (sharing that is off keeps no thread); guarded by the mutex.
    bool running = false;
    std::thread thread;
    std::atomic<std::thread::id> threadID{};

    // Queue-only.
    struct Watch {
        int fd = -1;
        ReadyHandler handler;
    };
    std::unordered_map<WatchId, Watch> watches;
    WatchId nextWatch = 1;

    // Live timers: the scheduler's id by ours.
    std::unordered_map<TimerId, Scheduler::TimerId> timers;  // guarded by the mutex
    TimerId nextTimer = 1;

    bool enqueue(std::function<void()> item)
    {
        {
            std::lock_guard guard(mutex);
            if (stopping) return false;
            work.push_back(std::move(item));
            if (!running) {
                running = true;
                if (thread.joinable()) thread.join();  // one that has left its loop for idleness: ending
                thread = std::thread([state = shared_from_this()] { state->run(); });
            }
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFD, &one, sizeof one);
        return true;
    }

    void run()
    {
        pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
        threadID.store(std::this_thread::get_id());
        epoll_event events[64];
        for (;;) {
            // Run what is queued now; work queued by that work waits for the next round, so sockets
            // are looked at between pieces.
            std::deque<std::function<void()>> batch;
            bool stop = false;
            {
                std::lock_guard guard(mutex);
                batch.swap(work);
                stop = stopping && batch.empty();
                if (stop) running = false;
            }
            if (stop) return;
            for (auto& item : batch) item();
            bool more = false;
            {
                std::lock_guard guard(mutex);
                more = !work.empty() || stopping;
            }
            const bool idle = !more && watches.empty();
            const int lifetime = int(std::chrono::ceil<std::chrono::milliseconds>(WorkThreads::idleLifetime()).count());
            const int count = ::epoll_wait(epollFD, events, 64, more ? 0 : idle ? lifetime : -1);
            if (count == 0 && idle) {
                std::lock_guard guard(mutex);
                if (work.empty() && !stopping) {
                    running = false;
                    threadID.store(std::thread::id{});
                    return;
                }
                continue;
            }
            if (count < 0) {
                if (errno == EINTR) continue;
                Log::sync().error(QStringLiteral("网络队列等待失败：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
                continue;
            }
            for (int i = 0; i < count; ++i) {
                const WatchId id = events[i].data.u64;
                if (id == 0) {
                    std::uint64_t value = 0;
                    [[maybe_unused]] const ssize_t read = ::read(wakeFD, &value, sizeof value);
                    continue;
                }
                // A handler may end other watches of the same round: look each one up again.
                auto found = watches.find(id);
                if (found == watches.end()) continue;
                ReadyHandler handler = found->second.handler;
                handler(events[i].events);
            }
        }
    }
};

SyncNetQueue::SyncNetQueue(Scheduler& scheduler, QString name) : d(std::make_shared<State>())
{
    d->name = std::move(name);
    d->scheduler = &scheduler;
    d->epollFD = ::epoll_create1(EPOLL_CLOEXEC);
    d->wakeFD = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = 0;
    ::epoll_ctl(d->epollFD, EPOLL_CTL_ADD, d->wakeFD, &wake);
}

SyncNetQueue::~SyncNetQueue()
{
    std::thread thread;
    {
        std::lock_guard guard(d->mutex);
        d->stopping = true;
        thread = std::move(d->thread);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(d->wakeFD, &one, sizeof one);
    if (thread.joinable()) {
        if (isCurrent())
            thread.detach();
        else
            thread.join();
    }
    std::unordered_map<TimerId, Scheduler::TimerId> timers;
    {
        std::lock_guard guard(d->mutex);
        timers.swap(d->timers);
    }
    for (const auto& [id, timer] : timers) d->scheduler->cancel(timer);
    d->watches.clear();
    ::close(d->epollFD);
    ::close(d->wakeFD);
}

const QString& SyncNetQueue::name() const { return d->name; }
Scheduler& SyncNetQueue::scheduler() const { return *d->scheduler; }
bool SyncNetQueue::isCurrent() const { return std::this_thread::get_id() == d->threadID.load(); }

bool SyncNetQueue::async(std::function<void()> work) { return d->enqueue(std::move(work)); }

std::function<bool(std::function<void()>)> SyncNetQueue::weakPoster() const
{
    std::weak_ptr<State> weak = d;
    return [weak](std::function<void()> work) {
        auto state = weak.lock();
        return state && state->enqueue(std::move(work));
    };
}

bool SyncNetQueue::sync(const std::function<void()>& work, Duration timeout)
{
    if (isCurrent()) return false;
    return QueuedWork::runAndWait([this](std::function<void()> job) { return d->enqueue(std::move(job)); }, work, timeout);
}

SyncNetQueue::TimerId SyncNetQueue::after(Duration delay, std::function<void()> work, Duration leeway)
{
    // The entry in `timers` says the timer is live; cancel() removes it, and the queued work checks
    // it on the queue before running. The scheduler is called outside the lock: a fake one runs
    // due work on the caller's thread, which takes the lock again.
    TimerId id = 0;
    {
        std::lock_guard guard(d->mutex);
        id = d->nextTimer++;
        d->timers[id] = 0;
    }
    std::weak_ptr<State> weak = d;
    auto due = [weak, id, work = std::move(work)]() mutable {
        auto state = weak.lock();
        if (!state) return;
        state->enqueue([weak, id, work = std::move(work)] {
            auto state = weak.lock();
            if (!state) return;
            {
                std::lock_guard guard(state->mutex);
                if (state->timers.erase(id) == 0) return;  // cancelled in the meantime
            }
            work();
        });
    };
    const Scheduler::TimerId scheduled = leeway > Duration::zero()
                                             ? d->scheduler->scheduleWithLeeway(delay, leeway, std::move(due))
                                             : d->scheduler->schedule(delay, std::move(due));
    std::lock_guard guard(d->mutex);
    if (auto found = d->timers.find(id); found != d->timers.end()) found->second = scheduled;
    return id;
}

void SyncNetQueue::cancel(TimerId timer)
{
    Scheduler::TimerId scheduled = 0;
    {
        std::lock_guard guard(d->mutex);
        auto found = d->timers.find(timer);
        if (found == d->timers.end()) return;
        scheduled = found->second;
        d->timers.erase(found);
    }
    d->scheduler->cancel(scheduled);
}

SyncNetQueue::WatchId SyncNetQueue::watch(int fd, std::uint32_t events, ReadyHandler handler)
{
    const WatchId id = d->nextWatch++;
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    if (::epoll_ctl(d->epollFD, EPOLL_CTL_ADD, fd, &event) != 0) {
        Log::sync().error(QStringLiteral("无法监视网络连接：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 0;
    }
    d->watches[id] = State::Watch{fd, std::move(handler)};
    return id;
}

void SyncNetQueue::changeWatch(WatchId watch, std::uint32_t events)
{
    auto found = d->watches.find(watch);
    if (found == d->watches.end()) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = watch;
    ::epoll_ctl(d->epollFD, EPOLL_CTL_MOD, found->second.fd, &event);
}

void SyncNetQueue::unwatch(WatchId watch)
{
    auto found = d->watches.find(watch);
    if (found == d->watches.end()) return;
    ::epoll_ctl(d->epollFD, EPOLL_CTL_DEL, found->second.fd, nullptr);
    d->watches.erase(found);
}

std::size_t SyncNetQueue::watchCount() const { return d->watches.size(); }
