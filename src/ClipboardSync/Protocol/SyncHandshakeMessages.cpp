#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"

#include "Base/Json.h"
#include "Clipboard/Store/ClipboardJson.h"

namespace {

Json handshakeHints(const std::vector<PeerHint>& peers)
{
    Json list = Json::array();
    for (const PeerHint& hint : peers) list.push_back(hint.toJson());
    return list;
}

} // namespace

Json SyncHelloMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["proto"] = proto;
    j["mode"] = handshakeModeText(mode);
    SyncJson::putOptional(j, "groupId", groupId);
    j["deviceId"] = deviceId;
    j["deviceName"] = deviceName;
    j["platform"] = ClipboardJson::encode(platform);
    j["ephPub"] = ephPub;
    j["nonce"] = nonce;
    j["listenPort"] = listenPort;
    return j;
}

SyncDecoded<SyncHelloMessage> SyncHelloMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    SyncHelloMessage m;
    m.type = r.string("type");
    m.proto = r.int64("proto");
    const QString mode = r.string("mode");
    if (!r.failed()) {
        if (const auto parsed = handshakeModeFromText(mode))
            m.mode = *parsed;
        else
            r.fail(SyncJsonError::badValue, "mode", "is not sync, file or pair");
    }
    m.groupId = r.optionalString("groupId");
    m.deviceId = r.string("deviceId");
    m.deviceName = r.string("deviceName");
    m.platform = r.platform("platform");
    m.ephPub = r.string("ephPub");
    m.nonce = r.string("nonce");
    m.listenPort = r.uint16("listenPort");
    return SyncJson::finish(r, std::move(m));
}

Json SyncHelloAckMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["proto"] = proto;
    j["accepted"] = accepted;
    SyncJson::putOptional(j, "error", error);
    j["deviceId"] = deviceId;
    j["deviceName"] = deviceName;
    j["platform"] = ClipboardJson::encode(platform);
    SyncJson::putOptional(j, "ephPub", ephPub);
    SyncJson::putOptional(j, "nonce", nonce);
    SyncJson::putOptional(j, "proof", proof);
    SyncJson::putOptional(j, "listenPort", listenPort);
    return j;
}

SyncDecoded<SyncHelloAckMessage> SyncHelloAckMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    SyncHelloAckMessage m;
    m.type = r.string("type");
    m.proto = r.int64("proto");
    m.accepted = r.boolean("accepted");
    m.error = r.optionalString("error");
    m.deviceId = r.string("deviceId");
    m.deviceName = r.string("deviceName");
    m.platform = r.platform("platform");
    m.ephPub = r.optionalString("ephPub");
    m.nonce = r.optionalString("nonce");
    m.proof = r.optionalString("proof");
    m.listenPort = r.optionalUInt16("listenPort");
    return SyncJson::finish(r, std::move(m));
}

Json AuthFinishMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["proof"] = proof;
    return j;
}

SyncDecoded<AuthFinishMessage> AuthFinishMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    AuthFinishMessage m;
    m.type = r.string("type");
    m.proof = r.string("proof");
    return SyncJson::finish(r, std::move(m));
}

Json AuthOkMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["peers"] = handshakeHints(peers);
    return j;
}

SyncDecoded<AuthOkMessage> AuthOkMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    AuthOkMessage m;
    m.type = r.string("type");
    m.peers = r.array<PeerHint>("peers", &PeerHint::fromJson);
    return SyncJson::finish(r, std::move(m));
}

Json PairGrantMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["groupKey"] = groupKey;
    j["peers"] = handshakeHints(peers);
    return j;
}

SyncDecoded<PairGrantMessage> PairGrantMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PairGrantMessage m;
    m.type = r.string("type");
    m.groupKey = r.string("groupKey");
    m.peers = r.array<PeerHint>("peers", &PeerHint::fromJson);
    return SyncJson::finish(r, std::move(m));
}

Json PairRejectMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    j["reason"] = reason;
    return j;
}

SyncDecoded<PairRejectMessage> PairRejectMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PairRejectMessage m;
    m.type = r.string("type");
    m.reason = r.string("reason");
    return SyncJson::finish(r, std::move(m));
}

Json PairCancelMessage::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    return j;
}

SyncDecoded<PairCancelMessage> PairCancelMessage::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    PairCancelMessage m;
    m.type = r.string("type");
    return SyncJson::finish(r, std::move(m));
}
