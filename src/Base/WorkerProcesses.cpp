// One thread launches the program's worker processes, reaps them when they end and runs the delayed
// kills. It lives while a worker runs or a kill is due (a child's parent-death signal follows the
// thread that started it) and ends after the idle lifetime with none, to start again when needed.
#include "Base/WorkerProcesses.h"

#include "Base/WorkThreads.h"
#include "Base/WriteAll.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

using ProcessClock = std::chrono::steady_clock;

std::atomic<int> launches = 0;

int openPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

class ProcessThread {
public:
    static ProcessThread& shared()
    {
        static ProcessThread* instance = new ProcessThread();  // lives as long as the program
        return *instance;
    }

    // Runs `task` on the thread and waits for it.
    template <typename T>
    T run(std::function<T()> task)
    {
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> result = promise->get_future();
        post([promise, task = std::move(task)] { promise->set_value(task()); });
        return result.get();
    }

    void post(std::function<void()> work)
    {
        {
            std::lock_guard guard(m_mutex);
            m_tasks.push_back(std::move(work));
            if (!m_running) {
                m_running = true;
                std::thread([this] { loop(); }).detach();
            }
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    void after(Duration delay, std::function<void()> work)
    {
        const ProcessClock::time_point due = ProcessClock::now() + std::chrono::duration_cast<ProcessClock::duration>(delay);
        post([this, due, work = std::move(work)] { m_timers.push_back({due, work}); });
    }

    // On the thread only.
    void watch(int pidfd, std::shared_ptr<WorkerProcesses::Exit> exit) { m_watched.push_back({pidfd, std::move(exit)}); }

private:
    struct Timer {
        ProcessClock::time_point due;
        std::function<void()> work;
    };
    struct Watched {
        int pidfd;
        std::shared_ptr<WorkerProcesses::Exit> exit;
    };

    ProcessThread() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }

    void loop()
    {
        pthread_setname_np(pthread_self(), "Tovrane.Workers");
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({m_wake, POLLIN, 0});
            for (const Watched& w : m_watched) fds.push_back({w.pidfd, POLLIN, 0});
            int timeout = -1;
            if (!m_timers.empty()) {
                const auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                                   [](const Timer& a, const Timer& b) { return a.due < b.due; });
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next->due - ProcessClock::now());
                timeout = int(std::max<std::int64_t>(0, wait.count()));
            } else if (m_watched.empty()) {
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(WorkThreads::idleLifetime()).count());
            }
            const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
            if (ready < 0 && errno != EINTR) continue;
            if (ready == 0 && m_watched.empty() && m_timers.empty()) {
                std::lock_guard guard(m_mutex);
                if (m_tasks.empty()) {
                    m_running = false;  // nothing to watch or run: the next post starts a thread
                    return;
                }
            }

            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
                std::deque<std::function<void()>> tasks;
                {
                    std::lock_guard guard(m_mutex);
                    tasks.swap(m_tasks);
                }
                for (auto& task : tasks) task();
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                reap(fds[i].fd);
            }
            const ProcessClock::time_point now = ProcessClock::now();
            std::vector<Timer> due;
            for (auto it = m_timers.begin(); it != m_timers.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(*it));
                    it = m_timers.erase(it);
                } else {
                    ++it;
                }
            }
            for (Timer& timer : due) timer.work();
        }
    }

    void reap(int pidfd)
    {
        const auto found = std::find_if(m_watched.begin(), m_watched.end(),
                                        [pidfd](const Watched& w) { return w.pidfd == pidfd; });
        if (found == m_watched.end()) return;
        siginfo_t info{};
        int result;
        do {
            result = ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED);
        } while (result < 0 && errno == EINTR);
        const std::shared_ptr<WorkerProcesses::Exit> exit = found->exit;
        ::close(pidfd);
        m_watched.erase(found);
        {
            std::lock_guard guard(exit->mutex);
            exit->ended = true;
            exit->bySignal = result == 0 && (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED);
            exit->status = result == 0 ? info.si_status : -1;
        }
        exit->changed.notify_all();
    }

    int m_wake;
    std::mutex m_mutex;
    bool m_running = false;  // guarded by m_mutex
    std::deque<std::function<void()>> m_tasks;
    std::vector<Timer> m_timers;  // on the thread only
    std::vector<Watched> m_watched;  // on the thread only
};

void closeBoth(int fds[2])
{
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
}

std::optional<WorkerProcesses::Launched> launchHere(const QByteArray& executable, const QList<QByteArray>& arguments,
                                                    bool background)
{
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        closeBoth(input);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with default signal handling and nothing blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QList<QByteArray> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        if (line.startsWith(QByteArray(WorkerProcesses::parentVariable) + '=') || line.startsWith("OMP_THREAD_LIMIT=")) continue;
        environment.append(line);
    }
    environment.append(QByteArray(WorkerProcesses::parentVariable) + '=' + QByteArray::number(qint64(::getpid())));
    // Parallel work comes from the number of workers; each runs the recognition engine on one thread.
    environment.append("OMP_THREAD_LIMIT=1");

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.constData()));
    for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& line : environment) envp.push_back(const_cast<char*>(line.constData()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, executable.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return std::nullopt;
    }

    const int watcherFd = openPidfd(pid);
    const int callerFd = watcherFd >= 0 ? ::fcntl(watcherFd, F_DUPFD_CLOEXEC, 3) : -1;
    if (watcherFd < 0 || callerFd < 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (watcherFd >= 0) ::close(watcherFd);
        ::close(input[1]);
        ::close(output[0]);
        return std::nullopt;
    }
    if (background) ::setpriority(PRIO_PROCESS, id_t(pid), 10);
    ++launches;

    WorkerProcesses::Launched launched;
    launched.pid = pid;
    launched.pidfd = callerFd;
    launched.stdinFd = input[1];
    launched.stdoutFd = output[0];
    launched.exit = std::make_shared<WorkerProcesses::Exit>();
    ProcessThread::shared().watch(watcherFd, launched.exit);
    return launched;
}

}  // namespace

bool WorkerProcesses::Exit::waitFor(Duration timeout)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [this] { return ended; });
}

bool WorkerProcesses::Exit::hasEnded()
{
    std::lock_guard guard(mutex);
    return ended;
}

std::optional<WorkerProcesses::Launched> WorkerProcesses::launch(const QString& executable, const QStringList& arguments,
                                                                 bool background)
{
    const QByteArray path = QFile::encodeName(executable);
    QList<QByteArray> encoded;
    for (const QString& argument : arguments) encoded.append(argument.toLocal8Bit());
    return ProcessThread::shared().run<std::optional<Launched>>(
        [path, encoded, background] { return launchHere(path, encoded, background); });
}

int WorkerProcesses::launchCount() { return launches.load(); }

void WorkerProcesses::signal(int pidfd, int signal)
{
    if (pidfd >= 0) ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

void WorkerProcesses::after(Duration delay, std::function<void()> work) { ProcessThread::shared().after(delay, std::move(work)); }

bool WorkerProcesses::writeAll(int fd, const QByteArray& data)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const bool written = Descriptor::writeAll(fd, data);
    if (!written) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) { }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}
