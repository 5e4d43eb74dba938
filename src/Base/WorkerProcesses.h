#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

// The program's worker processes (text extraction, network transfers), started from its own
// executable: launched, watched and reaped by one thread of their own, which lives while a worker
// runs or a delayed kill is due. The kernel's parent-death signal follows the thread that created a
// child, so no caller's thread (they come and go) ever launches one. Any thread.
namespace WorkerProcesses {

// The environment variable that tells a worker its parent's process id.
inline constexpr const char* parentVariable = "TOVRANE_WORKER_PARENT";

// How a process ended; signalled once by the watching thread after it reaped the process.
struct Exit {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool bySignal = false;
    int status = 0;  // the exit status, or the signal

    // Whether the process ended within `timeout`.
    bool waitFor(Duration timeout);
    bool hasEnded();
};

struct Launched {
    pid_t pid = -1;
    int pidfd = -1;  // the caller's handle for signals; the process is reaped by the watcher
    int stdinFd = -1;  // write end
    int stdoutFd = -1;  // read end
    std::shared_ptr<Exit> exit;
};

// Starts `executable` with `arguments`, standard input and output on pipes, standard error on the
// null device and no other descriptor; the environment carries the parent's process id and
// keeps the recognition engine to one thread. A background process runs at nice 10. None when
// it cannot be started.
std::optional<Launched> launch(const QString& executable, const QStringList& arguments, bool background);

// How many processes `launch` has started in this program.
int launchCount();

// Sends a signal through the process handle (never to a reused process id).
void signal(int pidfd, int signal);

// Writes all of `data` to a worker's standard input (`stdinFd`); false when the worker is gone.
// A closed pipe gives EPIPE, never SIGPIPE (the program does not ignore it): the signal is blocked
// on the calling thread for the write and a pending one is taken back.
bool writeAll(int fd, const QByteArray& data);

// Runs `work` on the watching thread after `delay`.
void after(Duration delay, std::function<void()> work);

}  // namespace WorkerProcesses
