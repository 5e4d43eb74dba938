// One worker process: a request line out, one answer line back, within a deadline.
#include "Extraction/WorkerClient.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr qsizetype answerReadChunk = 16'384;
constexpr int pollSliceMs = 250;
constexpr double killDelaySeconds = 2.0;
constexpr double shutdownWaitSeconds = 1.0;

}  // namespace

std::shared_ptr<ContentExtractor::WorkerClient> ContentExtractor::WorkerClient::launch(const QString& executable,
                                                                                       bool backgroundQoS)
{
    const std::optional<WorkerProcesses::Launched> launched = WorkerProcesses::launch(
        executable, {QStringLiteral("--extract-worker")}, backgroundQoS);
    if (!launched) return nullptr;
    return std::shared_ptr<WorkerClient>(new WorkerClient(*launched, backgroundQoS));
}

ContentExtractor::WorkerClient::WorkerClient(const WorkerProcesses::Launched& launched, bool backgroundQoS)
    : m_pid(launched.pid), m_pidfd(launched.pidfd), m_stdin(launched.stdinFd), m_stdout(launched.stdoutFd),
      m_backgroundQoS(backgroundQoS), m_exit(launched.exit)
{
}

ContentExtractor::WorkerClient::~WorkerClient()
{
    closePipes();
    if (m_pidfd >= 0) ::close(m_pidfd);
}

void ContentExtractor::WorkerClient::closePipes()
{
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_stdout >= 0) ::close(m_stdout);
    m_stdin = m_stdout = -1;
}

bool ContentExtractor::WorkerClient::isCancelled() const
{
    std::lock_guard guard(m_stateMutex);
    return m_cancelled;
}

bool ContentExtractor::WorkerClient::isReusable()
{
    if (isCancelled() || !isRunning() || m_handled >= reuseLimit || m_stdout < 0) return false;
    pollfd watched{m_stdout, 0, 0};
    if (::poll(&watched, 1, 0) < 0) return false;
    return !(watched.revents & (POLLERR | POLLHUP | POLLNVAL));
}

ContentExtractor::WorkerClient::Exchange ContentExtractor::WorkerClient::send(const WorkerRequest& request, bool reused,
                                                                              Duration timeout,
                                                                              const std::function<bool()>& isCancelled)
{
    const auto cancelled = [&] { return this->isCancelled() || (isCancelled && isCancelled()); };
    const QByteArray line = request.toJson();
    if (line.isEmpty()) return {CallResult::failed, std::nullopt};
    if (m_stdin < 0 || !WorkerProcesses::writeAll(m_stdin, line + '\n')) return {CallResult::workerGone, std::nullopt};

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char scratch[answerReadChunk];
    bool ended = false;
    while (!ended && !m_readBuffer.contains('\n')) {
        if (m_readBuffer.size() > maxBufferedBytes) return {CallResult::failed, std::nullopt};
        if (cancelled()) return {CallResult::abandoned, std::nullopt};
        if (std::chrono::steady_clock::now() >= deadline) return {CallResult::abandoned, std::nullopt};
        pollfd watched{m_stdout, POLLIN | POLLERR | POLLHUP, 0};
        const int ready = ::poll(&watched, 1, pollSliceMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return {CallResult::failed, std::nullopt};
        }
        if (ready == 0) continue;
        const ssize_t got = ::read(m_stdout, scratch, sizeof scratch);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {CallResult::failed, std::nullopt};
        }
        if (got == 0)
            ended = true;
        else
            m_readBuffer.append(scratch, qsizetype(got));
    }

    if (!ended || m_readBuffer.contains('\n')) {
        const qsizetype feed = m_readBuffer.indexOf('\n');
        const QByteArray answer = m_readBuffer.left(feed);
        m_readBuffer.remove(0, feed + 1);
        ++m_handled;
        std::optional<WorkerResponse> response = WorkerResponse::fromJson(answer);
        if (!response) return {CallResult::failed, std::nullopt};
        return {CallResult::response, std::move(response)};
    }

    // The worker's output ended before an answer.
    if (cancelled()) return {CallResult::abandoned, std::nullopt};
    if (!m_readBuffer.isEmpty()) return {CallResult::failed, std::nullopt};
    if (reused) return {CallResult::workerGone, std::nullopt};
    // A worker launched for this request: gone by itself (status 0) is worth another try; a
    // crash or a failure is not. It is reaped on another thread, so give it a moment to end.
    const auto left = deadline - std::chrono::steady_clock::now();
    m_exit->waitFor(std::clamp<Duration>(std::chrono::duration_cast<Duration>(left), Duration::zero(), seconds(1)));
    std::lock_guard guard(m_exit->mutex);
    if (!m_exit->ended || m_exit->bySignal || m_exit->status != 0) return {CallResult::failed, std::nullopt};
    return {CallResult::workerGone, std::nullopt};
}

void ContentExtractor::WorkerClient::cancel()
{
    {
        std::lock_guard guard(m_stateMutex);
        if (m_finished) return;
        m_cancelled = true;
    }
    if (m_pid < 1) return;
    WorkerProcesses::signal(m_pidfd, SIGTERM);
    std::weak_ptr<WorkerClient> weak = weak_from_this();
    WorkerProcesses::after(seconds(killDelaySeconds), [weak] {
        const std::shared_ptr<WorkerClient> client = weak.lock();
        if (!client) return;
        {
            std::lock_guard guard(client->m_stateMutex);
            if (client->m_finished) return;
        }
        if (client->isRunning()) WorkerProcesses::signal(client->m_pidfd, SIGKILL);
    });
}

void ContentExtractor::WorkerClient::shutdown(bool forceKill)
{
    if (forceKill) cancel();
    {
        std::lock_guard guard(m_stateMutex);
        m_finished = true;
    }
    closePipes();
    if (!isRunning()) return;
    if (!forceKill) WorkerProcesses::signal(m_pidfd, SIGTERM);
    if (m_exit->waitFor(seconds(shutdownWaitSeconds))) return;
    if (m_pid > 0) WorkerProcesses::signal(m_pidfd, SIGKILL);
    m_exit->waitFor(seconds(shutdownWaitSeconds));
}
