#pragma once

#include "Base/Scheduler.h"
#include "Platform/FileSystemEvents.h"

#include <QHash>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The simulated event streams: the script (or a simulated application that changes files) posts
// item-level events as a Mac reports them; every started stream whose folders hold the path gets
// it (a folder-level stream as the folder that changed), held for the stream's latency on the
// host's scheduler or until a flush. Every device keeps its history, so a stream started from an
// older id first replays what happened below its folders since then, followed by HistoryDone.
class SimFileSystemEvents final : public FileSystemEvents {
public:
    explicit SimFileSystemEvents(Scheduler& scheduler);
    ~SimFileSystemEvents() override;

    std::unique_ptr<Stream> createStream(StreamOptions options, SerialQueue& queue, Callback callback) override;
    std::uint64_t currentEventID() const override;
    std::optional<QUuid> eventHistoryUUID(std::uint64_t device) override;

    // Posts one item-level event and returns its id. The device is the one set for the longest
    // folder holding the path (setDevice), else 0.
    std::uint64_t post(const QString& path, std::uint32_t flags);
    // Paths at or below `folder` lie on `device`.
    void setDevice(const QString& folder, std::uint64_t device);
    // A new history for `device` (as after the device was erased): earlier ids no longer resume.
    void resetHistory(std::uint64_t device);
    // Makes the next createStream fail (as a system out of resources does).
    void setFailsToCreate(bool fails);
    // Streams running now.
    int runningStreams() const;

private:
    struct StreamState;
    class SimStream;
    struct Recorded {
        Event event;
        std::uint64_t device = 0;
    };

    std::uint64_t deviceOf(const QString& path) const;  // under m_mutex
    void deliver(const std::shared_ptr<StreamState>& stream, std::vector<Event> events);
    void startStream(const std::shared_ptr<StreamState>& stream);
    void stopStream(const std::shared_ptr<StreamState>& stream);

    Scheduler& m_scheduler;
    mutable std::mutex m_mutex;
    std::uint64_t m_lastID = 0;
    std::map<QString, std::uint64_t> m_devices;
    QHash<std::uint64_t, QUuid> m_histories;
    std::vector<Recorded> m_recorded;
    std::vector<std::weak_ptr<StreamState>> m_streams;
    bool m_failsToCreate = false;
};
