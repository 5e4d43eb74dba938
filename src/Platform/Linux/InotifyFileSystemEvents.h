#pragma once

#include "Base/Scheduler.h"
#include "Platform/FileSystemEvents.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The event streams of this machine, over inotify: a stream watches every folder below its roots
// (a watch per folder, placed breadth first by the stream's own reader thread, never crossing
// into a file system that is not local below a root and never into an exclusion), watches the
// folders created later at once and reports what they already hold. inotify keeps no history: a
// stream asked to start from an older id starts from now, and the event history of a device is a
// UUID drawn for its mount the first time it is asked for, so that a saved id never resumes after
// a remount.
class InotifyFileSystemEvents final : public FileSystemEvents {
public:
    // Adds one watch (inotify_add_watch): the descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int fd, const char* path, std::uint32_t mask)>;

    explicit InotifyFileSystemEvents(Scheduler& scheduler, QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"));
    ~InotifyFileSystemEvents() override;

    std::unique_ptr<Stream> createStream(StreamOptions options, SerialQueue& queue, Callback callback) override;
    std::uint64_t currentEventID() const override;
    std::optional<QUuid> eventHistoryUUID(std::uint64_t device) override;

    // Streams made after this add their watches through `addWatch` (tests make it fail).
    void setAddWatch(AddWatch addWatch);

    // One record of the kernel's event buffer.
    struct Record {
        int wd = 0;
        std::uint32_t mask = 0;
        std::uint32_t cookie = 0;
        QByteArray name;
        bool operator==(const Record&) const = default;
    };
    // The records of a buffer read from an inotify descriptor; a truncated record ends it.
    static std::vector<Record> parse(const char* data, std::size_t length);

    // What a stream makes of records: events (path and flags), folders to watch from now on, and
    // folders to stop watching.
    struct Translation {
        std::vector<std::pair<QString, std::uint32_t>> events;
        QStringList created;
        QStringList gone;
        std::vector<int> ignored;
    };
    static Translation translate(const std::vector<Record>& records, const QHash<int, QByteArray>& watched,
                                 const QStringList& roots, bool fileEvents);

    // The event ids of the process.
    static std::uint64_t nextEventID();

private:
    class InotifyStream;

    Scheduler& m_scheduler;
    const QString m_mountInfoPath;
    mutable std::mutex m_mutex;
    AddWatch m_addWatch;
};
