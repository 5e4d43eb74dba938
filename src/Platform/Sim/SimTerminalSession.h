#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One program running in a terminal window: started directly (its "#!" line decides what runs it,
// no shell in between) as the leader of a process group of its own, with the slave of a
// pseudo-terminal of 80 × 24 as its input and output, and the master read on a thread of the
// session's own. The program stays in the POSIX session (setsid) of whoever starts it: Linux with
// session groups (sched_autogroup) schedules each session as one group, and a program alone in a
// new session that wakes only now and then was left runnable and unscheduled for seconds, once for
// over two minutes, while the starter's session (a test run, a load beside it) kept the cores
// busy. So the slave is not its controlling terminal, and no key sends it a signal. The session
// follows the program's bracketed-paste mode from its output ("ESC[?2004h" on, "ESC[?2004l" off,
// also when a sequence is split between reads) and hangs the program up when its window goes:
// SIGHUP to its process group, then SIGKILL 2 s later on the scheduler's clock, and the child is
// reaped.
class SimTerminalSession {
public:
    // Starts `program`; absent when the pseudo-terminal or the child cannot be made. `windowGone`
    // is asked on the reader thread every 50 ms whether the window has gone; when it answers true
    // the session hangs up, and `scheduler` times the SIGKILL that follows.
    static std::unique_ptr<SimTerminalSession> start(const QString& program, std::function<bool()> windowGone,
                                                     Scheduler& scheduler);
    ~SimTerminalSession();
    SimTerminalSession(const SimTerminalSession&) = delete;
    SimTerminalSession& operator=(const SimTerminalSession&) = delete;

    // Writes bytes to the program as keys (one write); false when it has gone.
    bool send(const QByteArray& bytes);
    // Closes the terminal side: SIGHUP now, SIGKILL 2 s later on the scheduler's clock unless the
    // child has ended by then. The reader thread reaps the child.
    void hangUp();

    int pid() const { return m_pid; }
    // The program's bracketed-paste mode after everything it has written so far: what is still
    // waiting on the master is read first, as a terminal handles its program's output in order
    // before a key that comes after it.
    bool bracketedPaste();
    // Whether the program waits for input: it has read every byte sent to it and none of its
    // threads is running or in an uninterruptible wait; also once it has ended. Programs it
    // started itself are not looked at.
    bool waitingForInput() const;
    // Every change of the bracketed-paste mode, in order.
    std::vector<bool> modeChanges() const;
    // Everything the program wrote to the terminal.
    QByteArray output() const;
    // The child has ended and was reaped (by the session, never left a zombie).
    bool reaped() const;
    // The signal that ended the child, once reaped; none when it exited by itself.
    std::optional<int> endedBySignal() const;
    // The child was sent its hang-up.
    bool hungUp() const { return m_hungUp.load(); }

private:
    // The child process, shared with a SIGKILL waiting on the scheduler: it is signalled only
    // while not reaped, under the same lock as the reaping, so that a reused pid is never hit.
    struct Child {
        std::mutex mutex;
        int pid = -1;
        bool reaped = false;
        std::optional<int> signal;
        // Whether it was reaped now (without waiting).
        bool reapNow();
        void kill(int sig);
    };

    SimTerminalSession(int master, int pid, std::function<bool()> windowGone, Scheduler& scheduler);
    void readLoop();
    enum class ReadResult { nothing, read, ended };
    // One read of what the program has written, when anything is there; `ended` when every end
    // of the slave is closed (or the master fails).
    ReadResult readPending();
    void scan(const QByteArray& chunk);
    // Waits for the child, up to `seconds` of real time; whether it was reaped.
    bool reap(double seconds);

    int m_master = -1;
    int m_pid = -1;
    std::function<bool()> m_windowGone;
    Scheduler& m_scheduler;
    std::shared_ptr<Child> m_child;
    std::optional<Scheduler::TimerId> m_killTimer;
    std::atomic<bool> m_bracketed{false};
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    // Held across each read of the master and the scan of what it gave, so that output read by
    // the reader thread and by bracketedPaste() is scanned in the order it was written.
    std::mutex m_readMutex;
    std::mutex m_hangUpMutex;
    QByteArray m_output;
    QByteArray m_tail;  // the last bytes of the output, for sequences split between reads
    std::vector<bool> m_modes;
    std::thread m_reader;
};
