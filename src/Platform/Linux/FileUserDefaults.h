#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/Sim/MemoryUserDefaults.h"

#include <QString>

#include <atomic>
#include <cstdint>

// Defaults kept as one JSON document in a file (mode 0600). A change only marks the table
// changed; the file is written from the defaults' own serial queue once the changes of about half
// a second have gathered, so a caller never waits for the disk, and flush() (or destruction)
// writes what is pending at once.
//
// A document that is not valid JSON, or one that exists but cannot be read, is moved aside under
// a name of its own (never over an earlier copy) and reading starts empty. When an unreadable
// document cannot be moved aside, nothing is saved during the run, so that it is never
// overwritten; each refused save is logged.
class FileUserDefaults : public MemoryUserDefaults {
public:
    static constexpr Duration coalescing = std::chrono::milliseconds(500);
    // The largest document read: settings take a few kilobytes, lists of them a few hundred. A
    // larger file, or anything but a regular file, is not read but moved aside (see BoundedFile).
    static constexpr qint64 fileLimit = qint64(64) << 20;

    explicit FileUserDefaults(QString path, Scheduler& scheduler = Scheduler::system());
    ~FileUserDefaults() override;

    const QString& path() const { return m_path; }
    // The usual place: <user config folder>/Tovrane/<bundle identifier>.json
    static QString defaultPath();

    bool flush() override;

    // Moves a file that cannot be used to "<path>.damaged", or "<path>.damaged-2", "-3", … when
    // earlier copies are there, so that no copy replaces another. The name it got, or empty when
    // it could not be moved.
    static QString moveAside(const QString& path);

protected:
    void changed() override;

private:
    void load();
    void writeIfChanged();  // on the queue

    QString m_path;
    bool m_savesRefused = false;  // set while loading only
    std::atomic<std::uint64_t> m_changes{0};
    std::atomic<std::uint64_t> m_stored{0};  // the count of changes the file holds
    std::atomic<bool> m_writeScheduled{false};
    bool m_folderReady = false;  // queue only
    SerialQueue m_queue;  // last: stops before the members above go
};
