#include "Extraction/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace ThreadPriority {

namespace {

id_t currentThreadID() { return id_t(::syscall(SYS_gettid)); }

} // namespace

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

} // namespace ThreadPriority
