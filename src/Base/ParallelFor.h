#pragma once

#include <functional>

// A fork-join over a fixed number of workers: run(count, body) calls body(0) … body(count − 1) at
// the same time, the calling thread taking index 0, and returns when every call has returned.
// The other indexes run on workers kept from one run to the next; a run that finds them taken by
// another run (at the same time, or from inside a body) starts threads of its own.
// A body must not throw; one that does is a programming error, caught at the worker's edge and
// logged.
namespace ParallelFor {

void run(int count, const std::function<void(int index)>& body);

// The processors this process may run on (its affinity mask), at least 1.
int activeProcessorCount();

}  // namespace ParallelFor
