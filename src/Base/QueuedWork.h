#pragma once

#include "Base/Scheduler.h"

#include <functional>

// Waiting for work handed to a queue of any kind.
namespace QueuedWork {
// Hands `work` to a queue through `enqueue` (false: the queue takes no more work) and waits at most
// `timeout` for it to start, then to its end. Work that has not started in time is never run and
// false is returned.
bool runAndWait(const std::function<bool(std::function<void()>)>& enqueue, const std::function<void()>& work, Duration timeout);
}  // namespace QueuedWork
