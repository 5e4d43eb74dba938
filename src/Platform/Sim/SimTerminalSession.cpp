#include "Platform/Sim/SimTerminalSession.h"

#include "Base/WriteAll.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

const QByteArray modeOn = QByteArrayLiteral("\x1b[?2004h");
const QByteArray modeOff = QByteArrayLiteral("\x1b[?2004l");

}  // namespace

std::unique_ptr<SimTerminalSession> SimTerminalSession::start(const QString& program, std::function<bool()> windowGone,
                                                              Scheduler& scheduler)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return nullptr;
    char slaveName[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        ::close(master);
        return nullptr;
    }
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &size);

    // Everything the child needs is made before the fork: after it only async-signal-safe calls run.
    const QByteArray path = QFile::encodeName(program);
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    std::vector<QByteArray> environment;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "TERM=", 5) != 0) environment.emplace_back(*e);
    environment.emplace_back("TERM=xterm-256color");
    std::vector<char*> envp;
    for (QByteArray& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The slave is opened before the fork and the child gets it from there: were the child to open
    // it, the master would read as hung up (every slave end closed) until it did, and the reader
    // that starts at once would take the program for ended.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return nullptr;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(slave);
        ::close(master);
        return nullptr;
    }
    if (pid == 0) {
        if (::setpgid(0, 0) != 0) ::_exit(127);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close_range(3, ~0U, 0);
        struct sigaction standard { };
        standard.sa_handler = SIG_DFL;
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD}) ::sigaction(sig, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also here, so that a hang-up sent at once reaches the group
    ::close(slave);  // the child holds it now
    return std::unique_ptr<SimTerminalSession>(new SimTerminalSession(master, int(pid), std::move(windowGone), scheduler));
}

SimTerminalSession::SimTerminalSession(int master, int pid, std::function<bool()> windowGone, Scheduler& scheduler)
    : m_master(master), m_pid(pid), m_windowGone(std::move(windowGone)), m_scheduler(scheduler),
      m_child(std::make_shared<Child>())
{
    m_child->pid = pid;
    m_reader = std::thread([this] { readLoop(); });
}

SimTerminalSession::~SimTerminalSession()
{
    m_stopping = true;
    if (m_reader.joinable()) m_reader.join();
    {
        std::lock_guard guard(m_hangUpMutex);
        if (m_killTimer) m_scheduler.cancel(*m_killTimer);
    }
    // The terminal goes away with its window's world: the child gets its hang-up and, when it
    // outlasts 2 s of real time (no clock is moved any more), SIGKILL.
    if (!reaped()) {
        if (!m_hungUp.exchange(true)) m_child->kill(SIGHUP);
        if (!reap(2)) {
            m_child->kill(SIGKILL);
            reap(5);
        }
    }
    if (m_master >= 0) ::close(m_master);
}

bool SimTerminalSession::Child::reapNow()
{
    std::lock_guard guard(mutex);
    if (reaped) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
        reaped = true;
        if (WIFSIGNALED(status)) signal = WTERMSIG(status);
    } else if (done < 0 && errno == ECHILD) {
        reaped = true;
    }
    return reaped;
}

void SimTerminalSession::Child::kill(int sig)
{
    std::lock_guard guard(mutex);
    if (reaped) return;
    // The program's process group is the child's pid (it leads it).
    ::kill(-pid, sig);
    ::kill(pid, sig);
}

bool SimTerminalSession::reaped() const { return m_child->reapNow(); }

std::optional<int> SimTerminalSession::endedBySignal() const
{
    std::lock_guard guard(m_child->mutex);
    return m_child->signal;
}

bool SimTerminalSession::send(const QByteArray& bytes)
{
    if (m_master < 0 || reaped()) return false;
    return Descriptor::writeAll(m_master, bytes);
}

void SimTerminalSession::readLoop()
{
    while (!m_stopping.load()) {
        if (!m_hungUp.load() && m_windowGone && m_windowGone()) hangUp();
        // Hung up: the child is reaped as soon as it ends, whether or not its output closes. What
        // it wrote before it ended is still read.
        if (m_hungUp.load() && reaped()) {
            while (readPending() == ReadResult::read) { }
            return;
        }
        pollfd entry{m_master, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0 || readPending() != ReadResult::ended) continue;
        // Every end of the slave is closed: the program has ended (or is about to).
        if (reap(2) || !m_hungUp.load()) return;
        // Hung up but still running with its output closed: reaped after its SIGKILL.
        while (!m_stopping.load() && !reaped()) ::usleep(10'000);
        return;
    }
}

SimTerminalSession::ReadResult SimTerminalSession::readPending()
{
    std::lock_guard guard(m_readMutex);
    // Asked again under the lock: what the poll saw may have been read by bracketedPaste(). A poll
    // also brings in what the program wrote that the kernel has still to hand to the master.
    pollfd entry{m_master, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0) return errno == EINTR ? ReadResult::nothing : ReadResult::ended;
    if (ready == 0) return ReadResult::nothing;
    char buffer[65536];
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count > 0) {
        scan(QByteArray(buffer, qsizetype(count)));
        return ReadResult::read;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::nothing;
    return ReadResult::ended;
}

bool SimTerminalSession::bracketedPaste()
{
    while (readPending() == ReadResult::read) { }
    return m_bracketed.load();
}

bool SimTerminalSession::waitingForInput() const
{
    if (reaped()) return true;
    // Input the program has still to read; the poll first hands it all to the slave.
    const int slave = ::ioctl(m_master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        pollfd entry{slave, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 0);
        ::close(slave);
        if (ready > 0 && (entry.revents & POLLIN)) return false;
    }
    // Every thread of it asleep (or stopped, or ended): none runs or waits on the disk.
    const QByteArray tasks = "/proc/" + QByteArray::number(m_pid) + "/task";
    DIR* folder = ::opendir(tasks.constData());
    if (!folder) return true;
    bool waiting = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int stat = ::open((tasks + '/' + entry->d_name + "/stat").constData(), O_RDONLY | O_CLOEXEC);
        if (stat < 0) continue;  // that thread has ended
        char text[512];
        const ssize_t count = ::read(stat, text, sizeof text);
        ::close(stat);
        // "pid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
        const QByteArray line(text, qsizetype(std::max<ssize_t>(count, 0)));
        const qsizetype close = line.lastIndexOf(')');
        const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 'R';
        if (state == 'R' || state == 'D' || state == 'W') {
            waiting = false;
            break;
        }
    }
    ::closedir(folder);
    return waiting;
}

void SimTerminalSession::scan(const QByteArray& chunk)
{
    std::lock_guard guard(m_mutex);
    m_output += chunk;
    const QByteArray text = m_tail + chunk;
    for (qsizetype at = 0; (at = text.indexOf("\x1b[?2004", at)) >= 0; ++at) {
        if (text.mid(at, modeOn.size()) == modeOn) {
            m_bracketed = true;
            m_modes.push_back(true);
        } else if (text.mid(at, modeOff.size()) == modeOff) {
            m_bracketed = false;
            m_modes.push_back(false);
        } else if (text.size() - at < modeOn.size()) {
            break;  // cut off by the end of this read: it stays in the tail
        }
    }
    // The tail keeps fewer bytes than a whole sequence, so no sequence is counted twice.
    m_tail = text.right(modeOn.size() - 1);
}

bool SimTerminalSession::reap(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!reaped()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(10'000);
    }
    return true;
}

void SimTerminalSession::hangUp()
{
    std::lock_guard guard(m_hangUpMutex);
    if (m_hungUp.load()) return;
    if (reaped()) {
        m_hungUp.store(true);
        return;
    }
    m_child->kill(SIGHUP);
    // A child that ignores its hang-up is killed 2 s later; only while it is not reaped, so that
    // the timer may outlive the session.
    m_killTimer = m_scheduler.schedule(seconds(2), [child = m_child] { child->kill(SIGKILL); });
    // Seen as hung up only once the kill is due on the clock: whoever then moves the clock 2 s
    // on also moves it past the kill.
    m_hungUp.store(true);
}

std::vector<bool> SimTerminalSession::modeChanges() const
{
    std::lock_guard guard(m_mutex);
    return m_modes;
}

QByteArray SimTerminalSession::output() const
{
    std::lock_guard guard(m_mutex);
    return m_output;
}
