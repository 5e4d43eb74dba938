#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/SystemEvents.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Pasteboard;

// Puts a captured image on a pasteboard as PNG data, and remembers through its tracker that the
// pasteboard holds the program's own screenshot until the pasteboard changes. The screenshot is
// recognised only by the pasteboard's change count; nothing else is written beside the image.
class CaptureClipboard {
public:
    class Tracker;

    explicit CaptureClipboard(std::shared_ptr<Pasteboard> pasteboard);

    // The instance over the general pasteboard, one per process.
    static CaptureClipboard general();

    // Replaces the pasteboard's contents with one item holding `png` (and nothing else). Returns
    // whether the data is on the pasteboard; on failure the previous contents and mark stay.
    // Any thread.
    bool copy(const QByteArray& png) const;

    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Tracker> tracker;
};

// Watches one pasteboard for the change count of the program's last screenshot (the mark). The
// tracker of the general pasteboard also checks every 3 s while it holds a mark (where the pasteboard
// reports changes, on each report instead), and stops checking while the system sleeps, the
// displays sleep, the screen is locked or the session is switched away.
class CaptureClipboard::Tracker : public std::enable_shared_from_this<Tracker> {
public:
    static constexpr Duration checkInterval = std::chrono::seconds(3);

    // Use make(): the tracker hands weak references of itself to its timer and observers.
    static std::shared_ptr<Tracker> make(std::shared_ptr<Pasteboard> pasteboard);
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    // Remembers `changeCount` as the mark. Any thread.
    void markCopied(std::int64_t changeCount);
    // Drops the mark when the pasteboard changed since. Does nothing off the main thread.
    void refreshIfNeeded();
    // Whether the pasteboard still holds the program's screenshot. Off the main thread the mark is
    // trusted without looking at the pasteboard; on it, a stale mark is dropped.
    bool containsScreenshot();

    // Whether the periodic check is scheduled, or the change reports followed in its place, and
    // whether the tracker is paused (main thread).
    bool hasTimer() const { return m_timer.has_value(); }
    bool followsChangeReports() const { return bool(m_changeReports); }
    bool isPaused() const { return m_pause.isPaused(); }

private:
    Tracker(std::shared_ptr<Pasteboard> pasteboard, Scheduler& scheduler, SystemEvents& events);

    bool watchesGeneralPasteboard() const;
    void installObservers();
    void scheduleTimer();
    void armTimer();
    void invalidateTimer();
    void dropMark();
    void systemEventArrived(SystemEvent event);

    std::shared_ptr<Pasteboard> m_pasteboard;
    Scheduler& m_scheduler;
    SystemEvents& m_events;
    Locked<std::optional<std::int64_t>> m_copiedChangeCount;
    // Main thread only from here on.
    std::optional<Scheduler::TimerId> m_timer;
    std::uint64_t m_timerGeneration = 0;
    Subscription m_observer;
    Subscription m_changeReports;
    SystemPauseState m_pause;
};
