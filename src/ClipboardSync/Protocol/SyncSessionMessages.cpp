#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include "Base/Json.h"
#include "Clipboard/Store/ClipboardJson.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"

namespace {

Json sessionHints(const std::vector<PeerHint>& peers)
{
    Json list = Json::array();
    for (const PeerHint& hint : peers) list.push_back(hint.toJson());
    return list;
}

} // namespace

Json PingMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["ts"] = ts;
    return j;
}

SyncDecoded<PingMessage> PingMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PingMessage m;
    m.type = r.string("type");
    m.ts = r.int64("ts");
    return SyncJson::finish(r, std::move(m));
}

Json PongMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["ts"] = ts;
    return j;
}

SyncDecoded<PongMessage> PongMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PongMessage m;
    m.type = r.string("type");
    m.ts = r.int64("ts");
    return SyncJson::finish(r, std::move(m));
}

Json PeerUpdateMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["deviceName"] = deviceName;
    j["listenPort"] = listenPort;
    j["peers"] = sessionHints(peers);
    return j;
}

SyncDecoded<PeerUpdateMessage> PeerUpdateMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PeerUpdateMessage m;
    m.type = r.string("type");
    m.deviceName = r.string("deviceName");
    m.listenPort = r.uint16("listenPort");
    m.peers = r.array<PeerHint>("peers", &PeerHint::fromJson);
    return SyncJson::finish(r, std::move(m));
}

Json ClipTextMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["eventId"] = eventId;
    j["timestampMs"] = timestampMs;
    j["originDeviceId"] = originDeviceId;
    j["originDeviceName"] = originDeviceName;
    j["originPlatform"] = ClipboardJson::encode(originPlatform);
    j["fingerprint"] = fingerprint;
    j["text"] = text;
    SyncJson::putOptional(j, "targetDeviceId", targetDeviceId);
    return j;
}

SyncDecoded<ClipTextMessage> ClipTextMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    ClipTextMessage m;
    m.type = r.string("type");
    m.eventId = r.string("eventId");
    m.timestampMs = r.int64("timestampMs");
    m.originDeviceId = r.string("originDeviceId");
    m.originDeviceName = r.string("originDeviceName");
    m.originPlatform = r.platform("originPlatform");
    m.fingerprint = r.string("fingerprint");
    m.text = r.string("text");
    m.targetDeviceId = r.optionalString("targetDeviceId");
    return SyncJson::finish(r, std::move(m));
}

Json ClipImageMeta::toJson() const
{
    Json j = Json::object();
    j["eventId"] = eventId;
    j["timestampMs"] = timestampMs;
    j["originDeviceId"] = originDeviceId;
    j["originDeviceName"] = originDeviceName;
    j["originPlatform"] = ClipboardJson::encode(originPlatform);
    j["fingerprint"] = fingerprint;
    j["width"] = width;
    j["height"] = height;
    j["byteSize"] = byteSize;
    SyncJson::putOptional(j, "targetDeviceId", targetDeviceId);
    return j;
}

SyncDecoded<ClipImageMeta> ClipImageMeta::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    ClipImageMeta m;
    m.eventId = r.string("eventId");
    m.timestampMs = r.int64("timestampMs");
    m.originDeviceId = r.string("originDeviceId");
    m.originDeviceName = r.string("originDeviceName");
    m.originPlatform = r.platform("originPlatform");
    m.fingerprint = r.string("fingerprint");
    m.width = r.int64("width");
    m.height = r.int64("height");
    m.byteSize = r.int64("byteSize");
    m.targetDeviceId = r.optionalString("targetDeviceId");
    return SyncJson::finish(r, std::move(m));
}

Json ClipFilesMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["eventId"] = eventId;
    j["timestampMs"] = timestampMs;
    j["originDeviceId"] = originDeviceId;
    j["originDeviceName"] = originDeviceName;
    j["originPlatform"] = ClipboardJson::encode(originPlatform);
    j["fingerprint"] = fingerprint;
    j["transferId"] = transferId;
    j["totalBytes"] = totalBytes;
    Json list = Json::array();
    for (const SharedFileEntry& entry : entries) list.push_back(SyncProtocol::encode(entry));
    j["entries"] = std::move(list);
    SyncJson::putOptional(j, "targetDeviceId", targetDeviceId);
    return j;
}

SyncDecoded<ClipFilesMessage> ClipFilesMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    ClipFilesMessage m;
    m.type = r.string("type");
    m.eventId = r.string("eventId");
    m.timestampMs = r.int64("timestampMs");
    m.originDeviceId = r.string("originDeviceId");
    m.originDeviceName = r.string("originDeviceName");
    m.originPlatform = r.platform("originPlatform");
    m.fingerprint = r.string("fingerprint");
    m.transferId = r.string("transferId");
    m.totalBytes = r.int64("totalBytes");
    m.entries = r.array<SharedFileEntry>("entries", &SyncProtocol::decodeSharedFileEntry);
    m.targetDeviceId = r.optionalString("targetDeviceId");
    return SyncJson::finish(r, std::move(m));
}

Json FilePullRequestMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["transferId"] = transferId;
    j["fileIndex"] = fileIndex;
    j["offset"] = offset;
    return j;
}

SyncDecoded<FilePullRequestMessage> FilePullRequestMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    FilePullRequestMessage m;
    m.type = r.string("type");
    m.transferId = r.string("transferId");
    m.fileIndex = r.int64("fileIndex");
    m.offset = r.int64("offset");
    return SyncJson::finish(r, std::move(m));
}

Json FilePullDoneMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["transferId"] = transferId;
    j["fileIndex"] = fileIndex;
    j["totalSent"] = totalSent;
    j["sha256"] = sha256;
    return j;
}

SyncDecoded<FilePullDoneMessage> FilePullDoneMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    FilePullDoneMessage m;
    m.type = r.string("type");
    m.transferId = r.string("transferId");
    m.fileIndex = r.int64("fileIndex");
    m.totalSent = r.int64("totalSent");
    m.sha256 = r.string("sha256");
    return SyncJson::finish(r, std::move(m));
}

Json FilePullErrorMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["transferId"] = transferId;
    j["fileIndex"] = fileIndex;
    j["code"] = code;
    j["message"] = message;
    return j;
}

SyncDecoded<FilePullErrorMessage> FilePullErrorMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    FilePullErrorMessage m;
    m.type = r.string("type");
    m.transferId = r.string("transferId");
    m.fileIndex = r.int64("fileIndex");
    m.code = r.string("code");
    m.message = r.string("message");
    return SyncJson::finish(r, std::move(m));
}

Json GroupRotateMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["newGroupKey"] = newGroupKey;
    Json list = Json::array();
    for (const QString& id : revokedDeviceIds) list.push_back(id);
    j["revokedDeviceIds"] = std::move(list);
    return j;
}

SyncDecoded<GroupRotateMessage> GroupRotateMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    GroupRotateMessage m;
    m.type = r.string("type");
    m.newGroupKey = r.string("newGroupKey");
    m.revokedDeviceIds = r.stringArray("revokedDeviceIds");
    return SyncJson::finish(r, std::move(m));
}

Json ByeMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    return j;
}

SyncDecoded<ByeMessage> ByeMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    ByeMessage m;
    m.type = r.string("type");
    return SyncJson::finish(r, std::move(m));
}

Json DiscoveryBeacon::toJson() const
{
    Json j = Json::object();
    j["proto"] = proto;
    j["deviceId"] = deviceId;
    j["deviceName"] = deviceName;
    j["platform"] = ClipboardJson::encode(platform);
    j["groupId"] = groupId;
    j["tcpPort"] = tcpPort;
    j["pairingOpen"] = pairingOpen;
    return j;
}

SyncDecoded<DiscoveryBeacon> DiscoveryBeacon::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    DiscoveryBeacon m;
    m.proto = r.int64("proto");
    m.deviceId = r.string("deviceId");
    m.deviceName = r.string("deviceName");
    m.platform = r.platform("platform");
    m.groupId = r.string("groupId");
    m.tcpPort = r.uint16("tcpPort");
    m.pairingOpen = r.boolean("pairingOpen");
    return SyncJson::finish(r, std::move(m));
}
