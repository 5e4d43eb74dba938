#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SerialQueue;

// The system's file-system event streams: a stream watches a list of folders (and everything
// below them) and delivers batches of (path, flags, event id) on a queue, either per folder (a
// folder whose listing changed) or per item (each file or folder with what happened to it).
// Event ids grow over the whole process; a device keeps an event history named by a UUID, from
// which a stream may resume where a saved id left off, where the system keeps one.
class FileSystemEvents {
public:
    // The installed host's, as Host::current().fileSystemEvents() is, for code that uses this facility only.
    static FileSystemEvents& current();

    // The bits of an event's flags.
    enum Flag : std::uint32_t {
        mustScanSubDirs = 1,
        historyDone = 16,
        rootChanged = 32,
        unmount = 128,
        itemCreated = 256,
        itemRemoved = 512,
        itemInodeMetaMod = 1024,
        itemRenamed = 2048,
        itemModified = 4096,
        itemIsFile = 65536,
        itemIsDir = 131072,
        itemIsSymlink = 262144,
    };

    // The first event id of a stream that starts from the present moment.
    static constexpr std::uint64_t sinceNow = ~std::uint64_t(0);

    struct Event {
        QString path;
        std::uint32_t flags = 0;
        std::uint64_t id = 0;
        bool operator==(const Event&) const = default;
    };
    using Batch = std::vector<Event>;
    using Callback = std::function<void(const Batch&)>;

    struct StreamOptions {
        QStringList paths;
        bool fileEvents = false;  // per item; otherwise per folder
        double latency = 1.0;  // seconds a batch is held from its first event
        std::uint64_t sinceWhen = sinceNow;
        QStringList exclusions;  // folders whose contents report nothing
    };

    // One stream. Its callback runs on the queue given at creation, which must outlive it.
    class Stream {
    public:
        virtual ~Stream();
        // Starts watching; false when the stream cannot watch (nothing is delivered then).
        virtual bool start() = 0;
        // Stops watching; nothing is delivered once this returns.
        virtual void stop() = 0;
        // Delivers the events held now without waiting for the latency.
        virtual void flushAsync() = 0;
        // The same, and returns once every event that happened before the call has been handed
        // to the queue.
        virtual void flushSync() = 0;
        // The id of the last event handed over; sinceNow when none was.
        virtual std::uint64_t latestEventID() const = 0;
    };

    virtual ~FileSystemEvents();

    // A stream over `options.paths`; none when it cannot be created.
    virtual std::unique_ptr<Stream> createStream(StreamOptions options, SerialQueue& queue, Callback callback) = 0;
    // The id of the last event of the process.
    virtual std::uint64_t currentEventID() const = 0;
    // The UUID of the event history of a device (its number as a file's status gives it); none
    // when the device keeps no history.
    virtual std::optional<QUuid> eventHistoryUUID(std::uint64_t device) = 0;
};
