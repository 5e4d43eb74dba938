#include "Platform/Sim/SimFileSystemEvents.h"

#include "Base/SerialQueue.h"

#include <algorithm>
#include <utility>

namespace {

bool simLiesUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString simParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

constexpr std::uint32_t simKindBits = FileSystemEvents::itemIsFile | FileSystemEvents::itemIsDir
                                      | FileSystemEvents::itemIsSymlink;
constexpr std::uint32_t simNameBits = FileSystemEvents::itemCreated | FileSystemEvents::itemRemoved
                                      | FileSystemEvents::itemRenamed;

}  // namespace

struct SimFileSystemEvents::StreamState {
    StreamOptions options;
    SerialQueue* queue = nullptr;
    Callback callback;
    std::mutex mutex;  // guards what follows
    bool running = false;
    std::vector<Event> pending;
    std::optional<Scheduler::TimerId> timer;
    std::uint64_t latest = sinceNow;

    // What this stream reports of an item-level event, if anything.
    std::optional<Event> translate(const Event& e) const
    {
        const bool under = std::any_of(options.paths.cbegin(), options.paths.cend(),
                                       [&](const QString& root) { return simLiesUnder(e.path, root); });
        if (!under) return std::nullopt;
        for (const QString& excluded : options.exclusions)
            if (e.path != excluded && simLiesUnder(e.path, excluded)) return std::nullopt;
        if (options.fileEvents) return e;
        const std::uint32_t kind = e.flags & simKindBits;
        const std::uint32_t kept = e.flags & (mustScanSubDirs | rootChanged | unmount | historyDone);
        if (kind == itemIsDir && (e.flags & simNameBits)) return Event{e.path, (e.flags & simNameBits) | itemIsDir | kept, e.id};
        if (kept) return Event{e.path, kept, e.id};
        // A change of a file (or of a folder's own values) is a change of the folder holding it.
        const QString folder = kind == itemIsDir ? e.path : simParentOf(e.path);
        return Event{folder, 0, e.id};
    }
};

class SimFileSystemEvents::SimStream final : public FileSystemEvents::Stream {
public:
    SimStream(SimFileSystemEvents& owner, std::shared_ptr<StreamState> state) : m_owner(owner), m_state(std::move(state)) { }
    ~SimStream() override { stop(); }

    bool start() override
    {
        m_owner.startStream(m_state);
        return true;
    }
    void stop() override { m_owner.stopStream(m_state); }
    void flushAsync() override { m_owner.deliver(m_state, {}); }
    void flushSync() override { m_owner.deliver(m_state, {}); }
    std::uint64_t latestEventID() const override
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->latest;
    }

private:
    SimFileSystemEvents& m_owner;
    std::shared_ptr<StreamState> m_state;
};

SimFileSystemEvents::SimFileSystemEvents(Scheduler& scheduler) : m_scheduler(scheduler) { }

SimFileSystemEvents::~SimFileSystemEvents() = default;

std::unique_ptr<FileSystemEvents::Stream> SimFileSystemEvents::createStream(StreamOptions options, SerialQueue& queue,
                                                                            Callback callback)
{
    std::lock_guard guard(m_mutex);
    if (m_failsToCreate || options.paths.isEmpty()) return nullptr;
    auto state = std::make_shared<StreamState>();
    state->options = std::move(options);
    state->queue = &queue;
    state->callback = std::move(callback);
    std::erase_if(m_streams, [](const std::weak_ptr<StreamState>& s) { return s.expired(); });
    m_streams.push_back(state);
    return std::make_unique<SimStream>(*this, state);
}

std::uint64_t SimFileSystemEvents::currentEventID() const
{
    std::lock_guard guard(m_mutex);
    return m_lastID;
}

std::optional<QUuid> SimFileSystemEvents::eventHistoryUUID(std::uint64_t device)
{
    std::lock_guard guard(m_mutex);
    auto it = m_histories.find(device);
    if (it == m_histories.end()) it = m_histories.insert(device, QUuid::createUuid());
    return *it;
}

std::uint64_t SimFileSystemEvents::deviceOf(const QString& path) const
{
    std::uint64_t device = 0;
    qsizetype best = -1;
    for (const auto& [folder, d] : m_devices)
        if (simLiesUnder(path, folder) && folder.size() > best) {
            best = folder.size();
            device = d;
        }
    return device;
}

std::uint64_t SimFileSystemEvents::post(const QString& path, std::uint32_t flags)
{
    std::vector<std::shared_ptr<StreamState>> streams;
    Event event;
    {
        std::lock_guard guard(m_mutex);
        event = Event{path, flags, ++m_lastID};
        m_recorded.push_back({event, deviceOf(path)});
        for (const auto& weak : m_streams)
            if (auto s = weak.lock()) streams.push_back(std::move(s));
    }
    for (const auto& stream : streams) {
        const auto reported = stream->translate(event);
        if (!reported) continue;
        std::lock_guard guard(stream->mutex);
        if (!stream->running) continue;
        stream->pending.push_back(*reported);
        if (!stream->timer) {
            std::weak_ptr<StreamState> weak = stream;
            stream->timer = m_scheduler.schedule(seconds(stream->options.latency), [this, weak] {
                if (auto s = weak.lock()) {
                    {
                        std::lock_guard g(s->mutex);
                        s->timer.reset();
                    }
                    deliver(s, {});
                }
            });
        }
    }
    return event.id;
}

void SimFileSystemEvents::deliver(const std::shared_ptr<StreamState>& stream, std::vector<Event> events)
{
    std::lock_guard guard(stream->mutex);
    if (!stream->running) return;
    if (stream->timer) {
        m_scheduler.cancel(*stream->timer);
        stream->timer.reset();
    }
    std::vector<Event> batch = std::move(events);
    batch.insert(batch.end(), stream->pending.begin(), stream->pending.end());
    stream->pending.clear();
    if (batch.empty()) return;
    stream->latest = batch.back().id;
    stream->queue->async([callback = stream->callback, batch = std::move(batch)] { callback(batch); });
}

void SimFileSystemEvents::startStream(const std::shared_ptr<StreamState>& stream)
{
    std::vector<Event> replay;
    {
        std::lock_guard guard(m_mutex);
        const std::uint64_t since = stream->options.sinceWhen;
        if (since != sinceNow) {
            for (const Recorded& r : m_recorded)
                if (r.event.id > since)
                    if (auto e = stream->translate(r.event)) replay.push_back(*e);
            replay.push_back(Event{stream->options.paths.value(0), historyDone, m_lastID});
        }
    }
    {
        std::lock_guard guard(stream->mutex);
        stream->running = true;
    }
    if (!replay.empty()) deliver(stream, std::move(replay));
}

void SimFileSystemEvents::stopStream(const std::shared_ptr<StreamState>& stream)
{
    std::lock_guard guard(stream->mutex);
    stream->running = false;
    stream->pending.clear();
    if (stream->timer) {
        m_scheduler.cancel(*stream->timer);
        stream->timer.reset();
    }
}

void SimFileSystemEvents::setDevice(const QString& folder, std::uint64_t device)
{
    std::lock_guard guard(m_mutex);
    m_devices[folder] = device;
}

void SimFileSystemEvents::resetHistory(std::uint64_t device)
{
    std::lock_guard guard(m_mutex);
    m_histories.insert(device, QUuid::createUuid());
    std::erase_if(m_recorded, [&](const Recorded& r) { return r.device == device; });
}

void SimFileSystemEvents::setFailsToCreate(bool fails)
{
    std::lock_guard guard(m_mutex);
    m_failsToCreate = fails;
}

int SimFileSystemEvents::runningStreams() const
{
    std::lock_guard guard(m_mutex);
    int count = 0;
    for (const auto& weak : m_streams)
        if (auto s = weak.lock()) {
            std::lock_guard g(s->mutex);
            count += s->running ? 1 : 0;
        }
    return count;
}
