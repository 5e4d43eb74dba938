#include "Base/ParallelFor.h"

#include "Base/Log.h"

#include <QScopeGuard>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace ParallelFor {

namespace {

void runGuarded(const std::function<void(int)>& body, int index)
{
    try {
        body(index);
    } catch (const std::exception& e) {
        Log::app().fault(QStringLiteral("parallel worker %1 threw: %2").arg(index).arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Log::app().fault(QStringLiteral("parallel worker %1 threw").arg(index));
    }
}

// Workers kept from one run to the next: a search runs in a few milliseconds, of which starting
// its threads anew would take a good part. One run at a time uses them; a run that finds them
// busy (a long scan, or a run started from a worker) starts threads of its own.
class Pool {
public:
    // Calls body(1) … body(count − 1) on the kept workers and body(0) on the caller, and returns
    // when all have returned; false, with nothing called, when the workers are busy or cannot be
    // started.
    bool tryRun(int count, const std::function<void(int)>& body)
    {
        // A child made by fork() has none of the workers, only their records.
        if (::getpid() != m_owner) return false;
        // A flag rather than a mutex: a run started from body(0) asks again on the same thread.
        if (m_busy.exchange(true, std::memory_order_acquire)) return false;
        const auto release = qScopeGuard([this] { m_busy.store(false, std::memory_order_release); });
        {
            std::lock_guard guard(m_mutex);
            try {
                while (int(m_threads.size()) < count - 1) {
                    const int index = int(m_threads.size()) + 1;
                    m_threads.emplace_back([this, index, born = m_generation] { work(index, born); });
                }
            } catch (const std::exception&) {
                return false;  // the threads started so far wait for a later run
            }
            m_body = &body;
            m_count = count;
            m_pending = count - 1;
            ++m_generation;
        }
        m_start.notify_all();
        runGuarded(body, 0);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_body = nullptr;
        return true;
    }

private:
    // `seen`: the last run before the worker was started.
    void work(int index, std::uint64_t seen)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_generation != seen; });
            seen = m_generation;
            if (index >= m_count) continue;
            const std::function<void(int)>* body = m_body;
            lock.unlock();
            runGuarded(*body, index);
            lock.lock();
            if (--m_pending == 0) m_done.notify_all();
        }
    }

    const pid_t m_owner = ::getpid();
    std::atomic<bool> m_busy{false};  // set by the run that has the workers
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(int)>* m_body = nullptr;
    int m_count = 0;
    int m_pending = 0;  // workers of the current run still running
    std::uint64_t m_generation = 0;
    std::vector<std::thread> m_threads;  // m_threads[k] runs index k + 1
};

// Never destroyed: its workers wait for the next run until the process ends.
Pool& pool()
{
    static Pool* const kept = new Pool;
    return *kept;
}

}  // namespace

void run(int count, const std::function<void(int index)>& body)
{
    if (count <= 0) return;
    if (count > 1 && pool().tryRun(count, body)) return;
    std::vector<std::thread> threads;
    threads.reserve(size_t(count - 1));
    std::vector<int> unstarted;
    for (int i = 1; i < count; ++i) {
        try {
            threads.emplace_back(runGuarded, std::cref(body), i);
        } catch (const std::exception&) {
            unstarted.push_back(i);  // no thread to be had: the caller runs this index too
        }
    }
    runGuarded(body, 0);
    for (int i : unstarted) runGuarded(body, i);
    for (std::thread& t : threads) t.join();
}

int activeProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? int(n) : 1;
    }
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

}  // namespace ParallelFor
