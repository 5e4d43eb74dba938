#pragma once

#include "Base/SerialQueue.h"

#include <QString>
#include <functional>
#include <memory>

// A named queue that runs its work on a small pool of threads of its own, several pieces at once,
// started in the order given. Destroying the queue finishes the work already queued, then stops
// the threads.
class ConcurrentQueue {
public:
    ConcurrentQueue(QString name, int threads, QualityOfService qos = QualityOfService::unspecified);
    ~ConcurrentQueue();
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    const QString& name() const;
    int threadCount() const;
    void async(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> d;
};
