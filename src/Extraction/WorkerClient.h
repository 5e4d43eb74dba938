#pragma once

#include "Extraction/ContentExtractor.h"
#include "Base/WorkerProcesses.h"

#include <memory>
#include <mutex>

// One worker process, driven over its pipes. Shared between the pool and the caller that borrowed
// it; a caller uses it from one thread at a time, while `cancel()` may come from any thread.
class ContentExtractor::WorkerClient : public std::enable_shared_from_this<WorkerClient> {
public:
    enum class CallResult { response, workerGone, failed, abandoned };
    struct Exchange {
        CallResult result = CallResult::failed;
        std::optional<WorkerResponse> response;
    };

    // Answers after which an idle worker is not reused.
    static constexpr int reuseLimit = 60;
    // Output held without a line feed before an exchange fails.
    static constexpr qsizetype maxBufferedBytes = 3'211'264;

    // Launches a worker of `executable`; null when it cannot be started.
    static std::shared_ptr<WorkerClient> launch(const QString& executable, bool backgroundQoS);
    ~WorkerClient();
    WorkerClient(const WorkerClient&) = delete;
    WorkerClient& operator=(const WorkerClient&) = delete;

    bool isReusable();
    Exchange send(const WorkerRequest& request, bool reused, Duration timeout, const std::function<bool()>& isCancelled);
    // SIGTERM now and SIGKILL 2 s later unless it ended or was shut down meanwhile; never reused.
    void cancel();
    // Closes the pipes and ends the process (SIGTERM unless forced, then SIGKILL after 1 s).
    void shutdown(bool forceKill);

    pid_t pid() const { return m_pid; }
    bool backgroundQoS() const { return m_backgroundQoS; }
    int handled() const { return m_handled; }
    bool isRunning() const { return !m_exit->hasEnded(); }
    bool isCancelled() const;
    // How many workers of that kind the pool holds idle.
    static int idleCountForTesting(bool backgroundQoS);

private:
    WorkerClient(const WorkerProcesses::Launched& launched, bool backgroundQoS);
    void closePipes();

    pid_t m_pid;
    int m_pidfd;
    int m_stdin;
    int m_stdout;
    bool m_backgroundQoS;
    QByteArray m_readBuffer;
    int m_handled = 0;
    std::shared_ptr<WorkerProcesses::Exit> m_exit;
    mutable std::mutex m_stateMutex;
    bool m_finished = false;
    bool m_cancelled = false;
};
