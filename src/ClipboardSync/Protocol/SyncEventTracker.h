#pragma once

#include "Base/Scheduler.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

// The sharing service's memory of recent clipboard events: event ids already taken, fingerprints
// of items it has just written to the local pasteboard (their echo is not sent back), and the
// logical clock that orders clipboard events across devices. A plain value changed on the main
// thread only; it reads no clock itself.
struct SyncEventTracker {
    static constexpr std::size_t maxSeenEvents = 512;
    // A received stamp counts at most this far ahead of the local time, so that one peer cannot
    // push the clock out of reach of every other device.
    static constexpr std::int64_t maxAheadMs = 24LL * 60 * 60 * 1000;
    static constexpr auto echoWindow = std::chrono::seconds(5);

    struct Clock {
        std::int64_t timestampMs = 0;
        QString deviceID;
        bool operator==(const Clock&) const = default;
    };

    std::deque<QString> seenOrder;  // oldest first, at most maxSeenEvents
    QSet<QString> seenSet;  // exactly the elements of seenOrder
    std::map<QString, WallTime> suppressedFingerprints;  // fingerprint → end of its echo window
    std::optional<Clock> latestClock;

    // True for a new, non-empty id, which is then remembered (the oldest is forgotten past 512).
    bool acceptEventID(const QString& eventID);

    // Drops the suppression entries whose time is before `now`.
    void pruneSuppressed(WallTime now);
    // Prunes, then sets the fingerprint's echo window to end five seconds from now.
    void suppress(const QString& fingerprint, WallTime now);
    // True once for a fingerprint whose echo window has not ended; the entry is used up.
    bool consumeLocalEchoIfMatches(const QString& fingerprint, WallTime now);

    // The stamp of a local event at `nowMs`: the current time, or one past the clock when the clock
    // is ahead (never past the largest value). The clock becomes (stamp, localDeviceID).
    std::int64_t stampLocalEvent(std::int64_t nowMs, const QString& localDeviceID);
    // Whether a received event is older than the clock (compared by time, then by device id), with
    // its stamp counted at most maxAheadMs ahead of `nowMs`.
    bool isOlder(std::int64_t timestampMs, const QString& originDeviceID, std::int64_t nowMs) const;
    // The clock becomes the received stamp (counted as in isOlder) and its device.
    void adopt(std::int64_t timestampMs, const QString& originDeviceID, std::int64_t nowMs);

    // Whole milliseconds since 1970 (truncated).
    static std::int64_t milliseconds(WallTime time);

    bool operator==(const SyncEventTracker&) const = default;
};
