#include "Base/ConcurrentQueue.h"

#include "Base/WorkThreads.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct ConcurrentQueue::State : std::enable_shared_from_this<ConcurrentQueue::State> {
    QString name;
    QualityOfService qos = QualityOfService::unspecified;
    int limit = 1;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    // Threads are started as work arrives, up to the limit, and end after the idle lifetime.
    int running = 0;
    int idle = 0;
    std::vector<std::thread::id> selves;

    // With the mutex held: a thread for the work just queued when none is free to take it.
    void ensureThread()
    {
        if (stopping || idle > int(work.size()) - 1 || running >= limit) return;
        ++running;
        std::thread([state = shared_from_this()] { state->run(); }).detach();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
        applyQualityOfService(qos);
        std::unique_lock lock(mutex);
        selves.push_back(std::this_thread::get_id());
        for (;;) {
            ++idle;
            const bool woke = wake.wait_for(lock, WorkThreads::idleLifetime(), [this] { return stopping || !work.empty(); });
            --idle;
            if (!woke || work.empty()) break;  // idle for the lifetime, or stopping with nothing left
            auto next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            next();
            lock.lock();
        }
        selves.erase(std::find(selves.begin(), selves.end(), std::this_thread::get_id()));
        --running;
        ended.notify_all();
    }
};

ConcurrentQueue::ConcurrentQueue(QString name, int threads, QualityOfService qos) : d(std::make_shared<State>())
{
    d->name = std::move(name);
    d->qos = qos;
    d->limit = std::max(1, threads);
}

ConcurrentQueue::~ConcurrentQueue()
{
    std::unique_lock lock(d->mutex);
    d->stopping = true;
    d->wake.notify_all();
    // Destroyed by its own work: that thread leaves once the work returns; the others are waited for.
    const bool fromWork = std::find(d->selves.begin(), d->selves.end(), std::this_thread::get_id()) != d->selves.end();
    d->ended.wait(lock, [&] { return d->running == (fromWork ? 1 : 0); });
}

const QString& ConcurrentQueue::name() const { return d->name; }

int ConcurrentQueue::threadCount() const { return d->limit; }

void ConcurrentQueue::async(std::function<void()> work)
{
    {
        std::lock_guard guard(d->mutex);
        if (d->stopping) return;
        d->work.push_back(std::move(work));
        d->ensureThread();
    }
    d->wake.notify_one();
}
