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
    std::deque<std::function<void()>> work;
    bool stopping = false;
    // Threads are started as work arrives, up to the limit, and end after the idle lifetime; each is
    // joined once it has left its loop (when the next one starts, or when the queue goes), so that no
    // thread of the queue outlives it unseen.
    int running = 0;
    int idle = 0;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> finished;

    // With the mutex held: joins the threads that have left their loop (they need the lock no more).
    void reapFinished()
    {
        for (const std::thread::id id : finished) {
            const auto it = std::find_if(threads.begin(), threads.end(), [id](const std::thread& t) { return t.get_id() == id; });
            if (it == threads.end()) continue;
            it->join();
            threads.erase(it);
        }
        finished.clear();
    }

    // With the mutex held: a thread for the work just queued when none is free to take it.
    void ensureThread()
    {
        if (stopping || idle > int(work.size()) - 1 || running >= limit) return;
        reapFinished();
        ++running;
        threads.emplace_back([state = shared_from_this()] { state->run(); });
    }

    void run()
    {
        pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
        applyQualityOfService(qos);
        std::unique_lock lock(mutex);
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
        finished.push_back(std::this_thread::get_id());
        --running;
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
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(d->mutex);
        d->stopping = true;
        d->wake.notify_all();
        threads = std::move(d->threads);
    }
    // Destroyed by its own work: that thread leaves once the work returns; the others are waited for.
    const auto self = std::this_thread::get_id();
    for (std::thread& t : threads) {
        if (t.get_id() == self)
            t.detach();
        else
            t.join();
    }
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
