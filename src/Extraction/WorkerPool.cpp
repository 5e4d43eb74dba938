// The pool of worker processes: idle workers kept for reuse, one worker per caller at a time, a
// ceiling on live workers, one retry when a reused worker is gone, and the terminations.
#include "Extraction/ContentExtractor.h"

#include "Base/WriteAll.h"
#include "Extraction/CaptureRedaction.h"
#include "Extraction/ThreadPriority.h"
#include "Extraction/WorkerClient.h"
#include "Shared/AppBundle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

using Client = std::shared_ptr<ContentExtractor::WorkerClient>;
using Reason = ContentExtractor::WorkerOutcome::Reason;

constexpr int idleWorkersKept = 2;
constexpr int maxIndexingWorkers = 4;
constexpr int poolWaitSliceMs = 250;

struct ActiveWorker {
    Client worker;
    bool forIndexing = false;
};

struct WorkerPoolState {
    std::map<const ContentExtractor::WorkerClient*, ActiveWorker> active;
    QList<Client> idleBackground;
    QList<Client> idleInteractive;
    quint64 indexEpoch = 0;
    quint64 globalEpoch = 0;
    int launching = 0;  // workers being launched, counted against the ceiling
    int launchingIndexing = 0;  // of which for indexing

    int indexingActive() const
    {
        int n = 0;
        for (const auto& [identity, entry] : active) n += entry.forIndexing ? 1 : 0;
        return n;
    }
    int live() const { return int(active.size() + idleBackground.size() + idleInteractive.size()) + launching; }
};

// The pool, its wake-ups and the seams live as long as the program: idle workers may still be shut
// down on another thread while it exits.
Locked<WorkerPoolState>& pool()
{
    static auto* state = new Locked<WorkerPoolState>();
    return *state;
}

// Wakes requests waiting for room under the ceiling whenever a worker leaves the pool's count.
struct PoolRoom {
    std::mutex mutex;
    std::condition_variable changed;
    quint64 generation = 0;

    void notify()
    {
        {
            std::lock_guard guard(mutex);
            ++generation;
        }
        changed.notify_all();
    }
};

PoolRoom& room()
{
    static auto* shared = new PoolRoom();
    return *shared;
}

struct Seams {
    std::optional<std::optional<QString>> executable;
    int processors = 0;
    QString nextImageName;
    ContentExtractor::WorkerRunner runner;
};

Locked<Seams>& seams()
{
    static auto* shared = new Locked<Seams>();
    return *shared;
}

int processorLimit()
{
    if (const int forced = seams().read().processors; forced > 0) return forced;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

struct Acquired {
    Client worker;
    bool reused = false;
    quint64 indexEpoch = 0;
    quint64 globalEpoch = 0;
};

void shutDownAll(const QList<Client>& workers, bool forceKill)
{
    for (const Client& worker : workers) worker->shutdown(forceKill);
    if (!workers.isEmpty()) room().notify();
}

// A worker of the wanted kind for this caller: the most recently returned idle one that is still
// reusable, else a new one when the ceiling allows, else the wait for one within the deadline.
std::optional<Acquired> acquireWorker(const QString& executable, bool backgroundQoS, bool forIndexing,
                                      std::chrono::steady_clock::time_point deadline, const std::function<bool()>& isCancelled,
                                      Reason& why)
{
    const int processors = processorLimit();
    for (;;) {
        QList<Client> stale;
        std::optional<Acquired> taken;
        bool mayLaunch = false;
        quint64 indexEpoch = 0, globalEpoch = 0;
        quint64 seenRoom = 0;
        {
            std::lock_guard guard(room().mutex);
            seenRoom = room().generation;
        }
        pool().withLock([&](WorkerPoolState& state) {
            QList<Client>& idle = backgroundQoS ? state.idleBackground : state.idleInteractive;
            while (!idle.isEmpty()) {
                Client worker = idle.takeLast();
                if (worker->isReusable()) {
                    state.active[worker.get()] = {worker, forIndexing};
                    taken = Acquired{worker, true, state.indexEpoch, state.globalEpoch};
                    return;
                }
                stale.append(worker);
            }
            const bool indexingRoom = !forIndexing || state.indexingActive() + state.launchingIndexing < maxIndexingWorkers;
            if (indexingRoom && state.live() >= processors) {
                // An idle worker of the other kind makes room.
                QList<Client>& other = backgroundQoS ? state.idleInteractive : state.idleBackground;
                if (!other.isEmpty()) stale.append(other.takeFirst());
            }
            if (indexingRoom && state.live() < processors) {
                ++state.launching;
                if (forIndexing) ++state.launchingIndexing;
                indexEpoch = state.indexEpoch;
                globalEpoch = state.globalEpoch;
                mayLaunch = true;
            }
        });
        if (!stale.isEmpty()) shutDownAll(stale, false);
        if (taken) return taken;

        if (mayLaunch) {
            Client worker = ContentExtractor::WorkerClient::launch(executable, backgroundQoS);
            bool registered = false;
            pool().withLock([&](WorkerPoolState& state) {
                --state.launching;
                if (forIndexing) --state.launchingIndexing;
                if (worker && state.globalEpoch == globalEpoch && (!forIndexing || state.indexEpoch == indexEpoch)) {
                    state.active[worker.get()] = {worker, forIndexing};
                    registered = true;
                }
            });
            if (registered) return Acquired{worker, false, indexEpoch, globalEpoch};
            if (worker) worker->shutdown(true);
            room().notify();
            why = worker ? Reason::terminated : Reason::noWorker;
            return std::nullopt;
        }

        // No room: wait for a worker to come back or end, within the caller's deadline.
        if (isCancelled && isCancelled()) {
            why = Reason::cancelled;
            return std::nullopt;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            why = Reason::deadlinePassed;
            return std::nullopt;
        }
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                         std::chrono::milliseconds(poolWaitSliceMs));
        std::unique_lock lock(room().mutex);
        room().changed.wait_for(lock, slice, [&] { return room().generation != seenRoom; });
    }
}

// Takes the worker out of the active map; put back at the end of its idle list when nothing
// changed meanwhile and it may serve again, else shut down.
void giveBack(const Acquired& acquired, bool forIndexing)
{
    const Client& worker = acquired.worker;
    bool pooled = false;
    pool().withLock([&](WorkerPoolState& state) {
        state.active.erase(worker.get());
        QList<Client>& idle = worker->backgroundQoS() ? state.idleBackground : state.idleInteractive;
        if (state.globalEpoch == acquired.globalEpoch && (!forIndexing || state.indexEpoch == acquired.indexEpoch)
            && worker->isReusable() && idle.size() < idleWorkersKept) {
            idle.append(worker);
            pooled = true;
        }
    });
    if (!pooled) worker->shutdown(false);
    room().notify();
}

void dropWorker(const Client& worker)
{
    pool().withLock([&](WorkerPoolState& state) { state.active.erase(worker.get()); });
    worker->shutdown(true);
    room().notify();
}

void cancelAndDropIdle(const QList<Client>& active, const QList<Client>& idle)
{
    for (const Client& worker : active) worker->cancel();
    if (idle.isEmpty()) return;
    std::thread([idle] { shutDownAll(idle, false); }).detach();
}

}  // namespace

int ContentExtractor::WorkerClient::idleCountForTesting(bool backgroundQoS)
{
    return pool().withLock(
        [&](const WorkerPoolState& state) { return int((backgroundQoS ? state.idleBackground : state.idleInteractive).size()); });
}

std::optional<QString> ContentExtractor::helperExecutable()
{
    if (const auto forced = seams().read().executable) {
        if (!*forced || (*forced)->isEmpty()) return std::nullopt;
        return *forced;
    }
    return AppBundle::ownExecutable();
}

void ContentExtractor::setHelperExecutableForTesting(std::optional<QString> executable)
{
    seams().withLock([&](Seams& s) {
        if (executable)
            s.executable = std::optional<QString>(*executable);
        else
            s.executable.reset();
    });
}

void ContentExtractor::setProcessorLimitForTesting(int processors)
{
    seams().withLock([&](Seams& s) { s.processors = processors; });
}

void ContentExtractor::setTemporaryImageNameForTesting(const QString& name)
{
    seams().withLock([&](Seams& s) { s.nextImageName = name; });
}

void ContentExtractor::setWorkerRunnerForTesting(WorkerRunner runner)
{
    seams().withLock([&](Seams& s) { s.runner = std::move(runner); });
}

ContentExtractor::WorkerOutcome ContentExtractor::runViaWorker(const WorkerRequest& request, Duration timeout, bool backgroundQoS,
                                                               bool forIndexing, const std::function<bool()>& isCancelled)
{
    if (const WorkerRunner runner = seams().read().runner) return runner(request, timeout, backgroundQoS, forIndexing);
    const std::optional<QString> executable = helperExecutable();
    if (!executable) {
        // No worker processes: the job runs here, as a worker would run it.
        if (backgroundQoS) ThreadPriority::lowerCurrentThread(ThreadPriority::Level::background);
        return WorkerOutcome::answered(executeWorkerRequest(request));
    }
    if (isCancelled && isCancelled()) return WorkerOutcome::unanswered(WorkerOutcome::Reason::cancelled);

    const auto unavailableAfter = [&](std::chrono::steady_clock::time_point deadline) {
        if (isCancelled && isCancelled()) return WorkerOutcome::unanswered(WorkerOutcome::Reason::cancelled);
        if (std::chrono::steady_clock::now() >= deadline) return WorkerOutcome::unanswered(WorkerOutcome::Reason::deadlinePassed);
        return WorkerOutcome::unanswered(WorkerOutcome::Reason::terminated);
    };

    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        Reason why = Reason::noWorker;
        const std::optional<Acquired> acquired = acquireWorker(*executable, backgroundQoS, forIndexing, deadline, isCancelled,
                                                               why);
        if (!acquired) return WorkerOutcome::unanswered(why);
        const Duration left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
        WorkerClient::Exchange exchange = acquired->worker->send(request, acquired->reused, left, isCancelled);
        switch (exchange.result) {
        case WorkerClient::CallResult::abandoned: dropWorker(acquired->worker); return unavailableAfter(deadline);
        case WorkerClient::CallResult::failed: dropWorker(acquired->worker); return WorkerOutcome::failure();
        case WorkerClient::CallResult::workerGone:
            dropWorker(acquired->worker);
            if (isCancelled && isCancelled()) return WorkerOutcome::unanswered(WorkerOutcome::Reason::cancelled);
            continue;
        case WorkerClient::CallResult::response:
            giveBack(*acquired, forIndexing);
            return WorkerOutcome::answered(std::move(*exchange.response));
        }
    }
    return WorkerOutcome::unanswered(WorkerOutcome::Reason::retryGone);
}

void ContentExtractor::terminateIndexingHelpers()
{
    QList<Client> active, idle;
    pool().withLock([&](WorkerPoolState& state) {
        ++state.indexEpoch;
        for (const auto& [identity, entry] : state.active)
            if (entry.forIndexing) active.append(entry.worker);
        idle = std::exchange(state.idleBackground, {});
    });
    cancelAndDropIdle(active, idle);
}

void ContentExtractor::terminateAllHelpers()
{
    QList<Client> active, idle;
    pool().withLock([&](WorkerPoolState& state) {
        ++state.indexEpoch;
        ++state.globalEpoch;
        for (const auto& [identity, entry] : state.active) active.append(entry.worker);
        idle = std::exchange(state.idleBackground, {}) + std::exchange(state.idleInteractive, {});
    });
    cancelAndDropIdle(active, idle);
}

bool ContentExtractor::withTemporaryPNG(const QImage& image, const std::function<void(const QString& path)>& body)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    }
    QString name = seams().withLock([](Seams& s) { return std::exchange(s.nextImageName, QString()); });
    if (name.isEmpty())
        name = QStringLiteral("Tovrane-ocr-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
               + QStringLiteral(".png");
    const QString path = QDir(QDir::tempPath()).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    // Never through a link planted at the name, and readable by the owner only.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = Descriptor::writeAll(fd, png);
    ::close(fd);
    if (written) body(path);
    ::unlink(native.constData());
    return written;
}

QString ContentExtractor::recognizeTextInSubprocess(const QImage& image, Duration timeout,
                                                    const std::function<bool()>& isCancelled)
{
    if (!helperExecutable() && !seams().read().runner) return recognizedLines(image).value_or(QString());
    QString result;
    withTemporaryPNG(image, [&](const QString& path) {
        const WorkerOutcome outcome = runViaWorker(WorkerRequest{WorkerRequest::Op::image, path, true}, timeout, false, false,
                                                   isCancelled);
        if (outcome.kind == WorkerOutcome::Kind::response && outcome.response->ok && outcome.response->text)
            result = *outcome.response->text;
    });
    return result;
}

std::optional<QList<std::array<double, 4>>>
ContentExtractor::recognizeRedactionInSubprocess(const QImage& image, Duration timeout, const std::function<bool()>& isCancelled)
{
    if (!helperExecutable() && !seams().read().runner) return CaptureRedaction::recognizeInProcess(image);
    std::optional<QList<std::array<double, 4>>> result;
    withTemporaryPNG(image, [&](const QString& path) {
        const WorkerOutcome outcome = runViaWorker(WorkerRequest{WorkerRequest::Op::redact, path, true}, timeout, false, false,
                                                   isCancelled);
        if (outcome.kind == WorkerOutcome::Kind::response && outcome.response->ok && outcome.response->rects)
            result = *outcome.response->rects;
    });
    return result;
}
