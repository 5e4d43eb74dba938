#include "Base/ParallelFor.h"

#include "Base/Log.h"

#include <QString>

#include <exception>
#include <thread>
#include <vector>

#include <sched.h>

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

} // namespace

void run(int count, const std::function<void(int index)>& body)
{
    if (count <= 0) return;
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

} // namespace ParallelFor
