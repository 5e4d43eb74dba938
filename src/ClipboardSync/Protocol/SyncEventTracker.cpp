#include "ClipboardSync/Protocol/SyncEventTracker.h"

#include <limits>

namespace {

std::int64_t clampedRemoteStamp(std::int64_t timestampMs, std::int64_t nowMs)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t limit = nowMs > max - SyncEventTracker::maxAheadMs ? max : nowMs + SyncEventTracker::maxAheadMs;
    return timestampMs > limit ? limit : timestampMs;
}

}  // namespace

bool SyncEventTracker::acceptEventID(const QString& eventID)
{
    if (eventID.isEmpty() || seenSet.contains(eventID)) return false;
    seenSet.insert(eventID);
    seenOrder.push_back(eventID);
    if (seenOrder.size() > maxSeenEvents) {
        seenSet.remove(seenOrder.front());
        seenOrder.pop_front();
    }
    return true;
}

void SyncEventTracker::pruneSuppressed(WallTime now)
{
    std::erase_if(suppressedFingerprints, [now](const auto& entry) { return entry.second < now; });
}

void SyncEventTracker::suppress(const QString& fingerprint, WallTime now)
{
    pruneSuppressed(now);
    suppressedFingerprints[fingerprint] = now + echoWindow;
}

bool SyncEventTracker::consumeLocalEchoIfMatches(const QString& fingerprint, WallTime now)
{
    pruneSuppressed(now);
    const auto it = suppressedFingerprints.find(fingerprint);
    if (it == suppressedFingerprints.end() || it->second < now) return false;
    suppressedFingerprints.erase(it);
    return true;
}

std::int64_t SyncEventTracker::stampLocalEvent(std::int64_t nowMs, const QString& localDeviceID)
{
    std::int64_t stamp = nowMs;
    if (latestClock && nowMs < latestClock->timestampMs) {
        const std::int64_t t = latestClock->timestampMs;
        stamp = t == std::numeric_limits<std::int64_t>::max() ? t : t + 1;
    }
    latestClock = Clock{stamp, localDeviceID};
    return stamp;
}

bool SyncEventTracker::isOlder(std::int64_t timestampMs, const QString& originDeviceID, std::int64_t nowMs) const
{
    if (!latestClock) return false;
    const std::int64_t t = clampedRemoteStamp(timestampMs, nowMs);
    const Clock& clock = *latestClock;
    if (clock.timestampMs != t) return clock.timestampMs > t;
    return originDeviceID != clock.deviceID && originDeviceID < clock.deviceID;
}

void SyncEventTracker::adopt(std::int64_t timestampMs, const QString& originDeviceID, std::int64_t nowMs)
{
    latestClock = Clock{clampedRemoteStamp(timestampMs, nowMs), originDeviceID};
}

std::int64_t SyncEventTracker::milliseconds(WallTime time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}
