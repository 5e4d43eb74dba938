#include "ClipboardSync/SyncIdentity.h"

#include "Base/Json.h"
#include "ClipboardStore/ClipboardJson.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr std::int64_t referenceDateMs = 978'307'200'000;
// Times are kept to the millisecond within ±2^50 ms (about 35,000 years) of 2001, where a number of
// seconds with a fraction of milliseconds reads back as exactly the milliseconds it was written from.
constexpr std::int64_t lastSeenLimitMs = std::int64_t(1) << 50;

// A clear the compiler cannot leave out (as the cryptography library's cleanse), without
// loading that library: the identity is read, and a new one written, at every start.
void wipeIdentityBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached()) ::explicit_bzero(bytes.data(), size_t(bytes.size()));
}

std::int64_t millisecondsSince2001(WallTime time)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(time.time_since_epoch()).count() - referenceDateMs;
}

// The wall time counts nanoseconds in 64 bits (about 292 years either side of 1970), far less than
// ±2^50 ms: a time beyond what it holds is clamped to it, and a value that is not a number reads as
// the earliest.
WallTime timeFromSecondsSince2001(double seconds)
{
    using namespace std::chrono;
    constexpr std::int64_t latest = std::min(duration_cast<milliseconds>(WallTime::duration::max()).count() - referenceDateMs,
                                             lastSeenLimitMs);
    constexpr std::int64_t earliest = std::max(duration_cast<milliseconds>(WallTime::duration::min()).count() - referenceDateMs,
                                               -lastSeenLimitMs);
    const double ms = std::round(seconds * 1000.0);
    const std::int64_t clamped = ms >= double(latest) ? latest : !(ms > double(earliest)) ? earliest : std::int64_t(ms);
    return WallTime(milliseconds(clamped + referenceDateMs));
}

// Whole seconds are written as integers (60, not 60.0); anything else as the shortest decimal
// that reads back as the same double.
Json secondsSince2001(WallTime time)
{
    const std::int64_t ms = std::clamp(millisecondsSince2001(time), -lastSeenLimitMs, lastSeenLimitMs);
    if (ms % 1000 == 0) return Json(ms / 1000);
    return Json(double(ms) / 1000.0);
}

}  // namespace

SyncIdentity::~SyncIdentity() { wipeIdentityBytes(groupKey); }

bool SyncIdentity::isUsable() const { return !deviceID.isEmpty() && groupKey.size() == 32; }

Json KnownSyncPeer::toJson() const
{
    Json j = Json::object();
    j["deviceID"] = deviceID;
    j["deviceName"] = deviceName;
    SyncJson::putOptional(j, "lastHost", lastHost);
    j["lastPort"] = lastPort;
    j["lastSeen"] = secondsSince2001(lastSeen);
    j["platform"] = ClipboardJson::encode(platform);
    return j;
}

SyncDecoded<KnownSyncPeer> KnownSyncPeer::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    KnownSyncPeer peer;
    peer.deviceID = r.string("deviceID");
    peer.deviceName = r.string("deviceName");
    peer.lastHost = r.optionalString("lastHost");
    peer.lastPort = r.uint16("lastPort");
    peer.lastSeen = timeFromSecondsSince2001(r.number("lastSeen"));
    peer.platform = r.platform("platform");
    return SyncJson::finish(r, std::move(peer));
}

Json SyncIdentity::toJson() const
{
    Json j = Json::object();
    j["deviceID"] = deviceID;
    QByteArray key = groupKey.toBase64();
    j["groupKey"] = QString::fromLatin1(key);
    wipeIdentityBytes(key);
    Json peers = Json::array();
    for (const KnownSyncPeer& peer : knownPeers) peers.push_back(peer.toJson());
    j["knownPeers"] = std::move(peers);
    Json revoked = Json::array();
    for (const QString& id : revokedDeviceIDs) revoked.push_back(id);
    j["revokedDeviceIDs"] = std::move(revoked);
    return j;
}

SyncDecoded<SyncIdentity> SyncIdentity::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    SyncIdentity identity;
    identity.deviceID = r.string("deviceID");
    const QString key = r.string("groupKey");
    if (!r.failed()) {
        if (std::optional<QByteArray> bytes = SyncJson::base64Bytes(key))
            identity.groupKey = std::move(*bytes);
        else
            r.fail(SyncJsonError::badValue, "groupKey", "is not standard Base64");
    }
    identity.knownPeers = r.array<KnownSyncPeer>("knownPeers", &KnownSyncPeer::fromJson);
    identity.revokedDeviceIDs = r.stringArray("revokedDeviceIDs");
    return SyncJson::finish(r, std::move(identity));
}

QByteArray SyncIdentity::toFileBytes() const { return SyncJson::dump(toJson()); }

SyncDecoded<SyncIdentity> SyncIdentity::fromFileBytes(const QByteArray& bytes)
{
    SyncDecoded<Json> document = SyncJson::parse(bytes);
    if (!document) return document.error();
    return fromJson(document.value());
}
