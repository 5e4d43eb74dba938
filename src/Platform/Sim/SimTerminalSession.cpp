#include "Platform/Sim/SimTerminalSession.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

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

} // namespace

std::unique_ptr<SimTerminalSession> SimTerminalSession::start(const QString& program, std::function<bool()> windowGone)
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

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(master);
        return nullptr;
    }
    if (pid == 0) {
        ::setsid();
        const int slave = ::open(slaveName, O_RDWR);
        if (slave < 0) ::_exit(127);
        if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(127);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close_range(3, ~0U, 0);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD}) ::sigaction(sig, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    return std::unique_ptr<SimTerminalSession>(new SimTerminalSession(master, int(pid), std::move(windowGone)));
}

SimTerminalSession::SimTerminalSession(int master, int pid, std::function<bool()> windowGone)
    : m_master(master), m_pid(pid), m_windowGone(std::move(windowGone))
{
    m_reader = std::thread([this] { readLoop(); });
}

SimTerminalSession::~SimTerminalSession()
{
    m_stopping = true;
    if (m_reader.joinable()) m_reader.join();
    hangUp();
    if (m_master >= 0) ::close(m_master);
}

bool SimTerminalSession::send(const QByteArray& bytes)
{
    if (m_reaped.load() || m_master < 0) return false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_master, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void SimTerminalSession::readLoop()
{
    char buffer[65536];
    while (!m_stopping.load()) {
        if (m_windowGone && m_windowGone()) {
            hangUp();
            return;
        }
        pollfd entry{m_master, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            scan(QByteArray(buffer, qsizetype(count)));
            continue;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Every end of the slave is closed: the program has ended.
        reap(2);
        return;
    }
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
    if (m_reaped.load()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_reaped = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(10'000);
    }
}

void SimTerminalSession::hangUp()
{
    std::lock_guard guard(m_hangUpMutex);
    if (m_reaped.load()) return;
    // The session's process group is the child's pid (it made the session).
    ::kill(-m_pid, SIGHUP);
    ::kill(m_pid, SIGHUP);
    if (reap(2)) return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    reap(5);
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
