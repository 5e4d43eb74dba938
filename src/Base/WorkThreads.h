#pragma once

#include "Base/Scheduler.h"

// How long a queue's thread waits for more work before it ends (10 s unless set). SerialQueue,
// ConcurrentQueue and the worker processes' thread start a thread with the first work and end it
// once they have been idle that long, so that a program at rest holds no thread per queue. Work
// must not rely on keeping one thread across idle spells (thread-local state is rebuilt).
namespace WorkThreads {
void setIdleLifetime(Duration lifetime);
Duration idleLifetime();
}  // namespace WorkThreads
