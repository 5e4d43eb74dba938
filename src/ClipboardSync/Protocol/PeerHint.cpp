#include "ClipboardSync/Protocol/PeerHint.h"

#include "Base/Json.h"
#include "ClipboardStore/ClipboardJson.h"

#include <QHashFunctions>

Json PeerHint::toJson() const
{
    Json j = Json::object();
    j["deviceId"] = deviceId;
    j["deviceName"] = deviceName;
    j["platform"] = ClipboardJson::encode(platform);
    j["host"] = host;
    j["port"] = port;
    return j;
}

SyncDecoded<PeerHint> PeerHint::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PeerHint hint;
    hint.deviceId = r.string("deviceId");
    hint.deviceName = r.string("deviceName");
    hint.platform = r.platform("platform");
    hint.host = r.string("host");
    hint.port = r.uint16("port");
    return SyncJson::finish(r, std::move(hint));
}

std::size_t qHash(const PeerHint& hint, std::size_t seed) noexcept
{
    return qHashMulti(seed, hint.deviceId, hint.deviceName, hint.platform.rawValue(), hint.host, hint.port);
}
