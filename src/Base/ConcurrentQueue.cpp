#include "Base/ConcurrentQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct ConcurrentQueue::State {
    QString name;
    QualityOfService qos = QualityOfService::unspecified;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    std::vector<std::thread> threads;

    void run()
    {
        pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
        applyQualityOfService(qos);
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !work.empty(); });
            if (work.empty()) return;
            auto next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            next();
            lock.lock();
        }
    }
};

ConcurrentQueue::ConcurrentQueue(QString name, int threads, QualityOfService qos) : d(std::make_shared<State>())
{
    d->name = std::move(name);
    d->qos = qos;
    const int count = std::max(1, threads);
    for (int i = 0; i < count; ++i) d->threads.emplace_back([state = d] { state->run(); });
}

ConcurrentQueue::~ConcurrentQueue()
{
    {
        std::lock_guard guard(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    const auto self = std::this_thread::get_id();
    for (std::thread& t : d->threads) {
        if (t.get_id() == self)
            t.detach();  // destroyed by its own work: that thread leaves once the work returns
        else
            t.join();
    }
}

const QString& ConcurrentQueue::name() const { return d->name; }

int ConcurrentQueue::threadCount() const { return int(d->threads.size()); }

void ConcurrentQueue::async(std::function<void()> work)
{
    {
        std::lock_guard guard(d->mutex);
        if (d->stopping) return;
        d->work.push_back(std::move(work));
    }
    d->wake.notify_one();
}
