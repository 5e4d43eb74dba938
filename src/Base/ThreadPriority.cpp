#include "Base/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace ThreadPriority {

namespace {

id_t currentThreadID() { return id_t(::syscall(SYS_gettid)); }

// The kernel's I/O priority encoding (linux/ioprio.h): the class in the top bits.
constexpr int ioprioClassShift = 13;
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassNone = 0;
constexpr int ioprioClassBestEffort = 2;

int ioPriorityValue() { return int(::syscall(SYS_ioprio_get, ioprioWhoProcess, int(currentThreadID()))); }

}  // namespace

int currentNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, currentThreadID());
    return errno == 0 ? nice : 0;
}

void lowerCurrentThread(Level level)
{
    const int target = level == Level::background ? 10 : 5;
    if (currentNice() < target) ::setpriority(PRIO_PROCESS, currentThreadID(), target);
}

int currentIOLevel()
{
    const int value = ioPriorityValue();
    if (value < 0) return -1;
    const int ioClass = value >> ioprioClassShift;
    if (ioClass == ioprioClassNone) return 4;
    if (ioClass != ioprioClassBestEffort) return -1;
    return value & ((1 << ioprioClassShift) - 1);
}

void lowerCurrentThreadIO(Level level)
{
    const int target = level == Level::background ? 7 : 4;
    const int value = ioPriorityValue();
    if (value < 0) return;
    const int ioClass = value >> ioprioClassShift;
    // A thread without a class of its own gets one; a best-effort one only goes lower; the real-time
    // and idle classes stay.
    if (ioClass != ioprioClassNone && ioClass != ioprioClassBestEffort) return;
    if (ioClass == ioprioClassBestEffort && currentIOLevel() >= target) return;
    ::syscall(SYS_ioprio_set, ioprioWhoProcess, int(currentThreadID()), (ioprioClassBestEffort << ioprioClassShift) | target);
}

}  // namespace ThreadPriority
