#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include "ClipboardSync/Protocol/SyncRecordFields.h"

// Each message's fields in the order they go on the wire.
namespace {

using SyncRecordFields::field;

const auto pingMessageFields = std::tuple{
    field("type", &PingMessage::type),
    field("ts", &PingMessage::ts),
};

const auto pongMessageFields = std::tuple{
    field("type", &PongMessage::type),
    field("ts", &PongMessage::ts),
};

const auto peerUpdateMessageFields = std::tuple{
    field("type", &PeerUpdateMessage::type),
    field("deviceName", &PeerUpdateMessage::deviceName),
    field("listenPort", &PeerUpdateMessage::listenPort),
    field("peers", &PeerUpdateMessage::peers),
};

const auto clipTextMessageFields = std::tuple{
    field("type", &ClipTextMessage::type),
    field("eventId", &ClipTextMessage::eventId),
    field("timestampMs", &ClipTextMessage::timestampMs),
    field("originDeviceId", &ClipTextMessage::originDeviceId),
    field("originDeviceName", &ClipTextMessage::originDeviceName),
    field("originPlatform", &ClipTextMessage::originPlatform),
    field("fingerprint", &ClipTextMessage::fingerprint),
    field("text", &ClipTextMessage::text),
    field("targetDeviceId", &ClipTextMessage::targetDeviceId),
};

const auto clipImageMetaFields = std::tuple{
    field("eventId", &ClipImageMeta::eventId),
    field("timestampMs", &ClipImageMeta::timestampMs),
    field("originDeviceId", &ClipImageMeta::originDeviceId),
    field("originDeviceName", &ClipImageMeta::originDeviceName),
    field("originPlatform", &ClipImageMeta::originPlatform),
    field("fingerprint", &ClipImageMeta::fingerprint),
    field("width", &ClipImageMeta::width),
    field("height", &ClipImageMeta::height),
    field("byteSize", &ClipImageMeta::byteSize),
    field("targetDeviceId", &ClipImageMeta::targetDeviceId),
};

const auto clipFilesMessageFields = std::tuple{
    field("type", &ClipFilesMessage::type),
    field("eventId", &ClipFilesMessage::eventId),
    field("timestampMs", &ClipFilesMessage::timestampMs),
    field("originDeviceId", &ClipFilesMessage::originDeviceId),
    field("originDeviceName", &ClipFilesMessage::originDeviceName),
    field("originPlatform", &ClipFilesMessage::originPlatform),
    field("fingerprint", &ClipFilesMessage::fingerprint),
    field("transferId", &ClipFilesMessage::transferId),
    field("totalBytes", &ClipFilesMessage::totalBytes),
    field("entries", &ClipFilesMessage::entries),
    field("targetDeviceId", &ClipFilesMessage::targetDeviceId),
};

const auto filePullRequestMessageFields = std::tuple{
    field("type", &FilePullRequestMessage::type),
    field("transferId", &FilePullRequestMessage::transferId),
    field("fileIndex", &FilePullRequestMessage::fileIndex),
    field("offset", &FilePullRequestMessage::offset),
};

const auto filePullDoneMessageFields = std::tuple{
    field("type", &FilePullDoneMessage::type),           field("transferId", &FilePullDoneMessage::transferId),
    field("fileIndex", &FilePullDoneMessage::fileIndex), field("totalSent", &FilePullDoneMessage::totalSent),
    field("sha256", &FilePullDoneMessage::sha256),
};

const auto filePullErrorMessageFields = std::tuple{
    field("type", &FilePullErrorMessage::type),           field("transferId", &FilePullErrorMessage::transferId),
    field("fileIndex", &FilePullErrorMessage::fileIndex), field("code", &FilePullErrorMessage::code),
    field("message", &FilePullErrorMessage::message),
};

const auto groupRotateMessageFields = std::tuple{
    field("type", &GroupRotateMessage::type),
    field("newGroupKey", &GroupRotateMessage::newGroupKey),
    field("revokedDeviceIds", &GroupRotateMessage::revokedDeviceIds),
};

const auto byeMessageFields = std::tuple{
    field("type", &ByeMessage::type),
};

const auto discoveryBeaconFields = std::tuple{
    field("proto", &DiscoveryBeacon::proto),
    field("deviceId", &DiscoveryBeacon::deviceId),
    field("deviceName", &DiscoveryBeacon::deviceName),
    field("platform", &DiscoveryBeacon::platform),
    field("groupId", &DiscoveryBeacon::groupId),
    field("tcpPort", &DiscoveryBeacon::tcpPort),
    field("pairingOpen", &DiscoveryBeacon::pairingOpen),
};

}  // namespace

TOVRANE_SYNC_RECORD(PingMessage, pingMessageFields)
TOVRANE_SYNC_RECORD(PongMessage, pongMessageFields)
TOVRANE_SYNC_RECORD(PeerUpdateMessage, peerUpdateMessageFields)
TOVRANE_SYNC_RECORD(ClipTextMessage, clipTextMessageFields)
TOVRANE_SYNC_RECORD(ClipImageMeta, clipImageMetaFields)
TOVRANE_SYNC_RECORD(ClipFilesMessage, clipFilesMessageFields)
TOVRANE_SYNC_RECORD(FilePullRequestMessage, filePullRequestMessageFields)
TOVRANE_SYNC_RECORD(FilePullDoneMessage, filePullDoneMessageFields)
TOVRANE_SYNC_RECORD(FilePullErrorMessage, filePullErrorMessageFields)
TOVRANE_SYNC_RECORD(GroupRotateMessage, groupRotateMessageFields)
TOVRANE_SYNC_RECORD(ByeMessage, byeMessageFields)
TOVRANE_SYNC_RECORD(DiscoveryBeacon, discoveryBeaconFields)
