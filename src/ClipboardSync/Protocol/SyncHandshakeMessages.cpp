#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"

#include "ClipboardSync/Protocol/SyncRecordFields.h"

// Each message's fields in the order they go on the wire.
namespace {

using SyncRecordFields::field;

const auto syncHelloMessageFields = std::tuple{
    field("type", &SyncHelloMessage::type),         field("proto", &SyncHelloMessage::proto),
    field("mode", &SyncHelloMessage::mode),         field("groupId", &SyncHelloMessage::groupId),
    field("deviceId", &SyncHelloMessage::deviceId), field("deviceName", &SyncHelloMessage::deviceName),
    field("platform", &SyncHelloMessage::platform), field("ephPub", &SyncHelloMessage::ephPub),
    field("nonce", &SyncHelloMessage::nonce),       field("listenPort", &SyncHelloMessage::listenPort),
};

const auto syncHelloAckMessageFields = std::tuple{
    field("type", &SyncHelloAckMessage::type),
    field("proto", &SyncHelloAckMessage::proto),
    field("accepted", &SyncHelloAckMessage::accepted),
    field("error", &SyncHelloAckMessage::error),
    field("deviceId", &SyncHelloAckMessage::deviceId),
    field("deviceName", &SyncHelloAckMessage::deviceName),
    field("platform", &SyncHelloAckMessage::platform),
    field("ephPub", &SyncHelloAckMessage::ephPub),
    field("nonce", &SyncHelloAckMessage::nonce),
    field("proof", &SyncHelloAckMessage::proof),
    field("listenPort", &SyncHelloAckMessage::listenPort),
};

const auto authFinishMessageFields = std::tuple{
    field("type", &AuthFinishMessage::type),
    field("proof", &AuthFinishMessage::proof),
};

const auto authOkMessageFields = std::tuple{
    field("type", &AuthOkMessage::type),
    field("peers", &AuthOkMessage::peers),
};

const auto pairGrantMessageFields = std::tuple{
    field("type", &PairGrantMessage::type),
    field("groupKey", &PairGrantMessage::groupKey),
    field("peers", &PairGrantMessage::peers),
};

const auto pairRejectMessageFields = std::tuple{
    field("type", &PairRejectMessage::type),
    field("reason", &PairRejectMessage::reason),
};

const auto pairCancelMessageFields = std::tuple{
    field("type", &PairCancelMessage::type),
};

}  // namespace

TOVRANE_SYNC_RECORD(SyncHelloMessage, syncHelloMessageFields)
TOVRANE_SYNC_RECORD(SyncHelloAckMessage, syncHelloAckMessageFields)
TOVRANE_SYNC_RECORD(AuthFinishMessage, authFinishMessageFields)
TOVRANE_SYNC_RECORD(AuthOkMessage, authOkMessageFields)
TOVRANE_SYNC_RECORD(PairGrantMessage, pairGrantMessageFields)
TOVRANE_SYNC_RECORD(PairRejectMessage, pairRejectMessageFields)
TOVRANE_SYNC_RECORD(PairCancelMessage, pairCancelMessageFields)
