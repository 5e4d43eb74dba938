#pragma once

#include "Base/JsonFwd.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The messages of an authenticated connection, the metadata of an image frame and the discovery
// beacon. Same rules as the handshake messages. Event and transfer ids are lower-case UUID texts,
// read back with SyncProtocol::parseUUID.

// "ping": heartbeat request.
struct PingMessage {
    static constexpr std::string_view typeName = "ping";
    QString type = QStringLiteral("ping");
    std::int64_t ts = 0;

    bool operator==(const PingMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<PingMessage> fromJson(const Json& value);
};

// "pong": the answer, with the ping's `ts`.
struct PongMessage {
    static constexpr std::string_view typeName = "pong";
    QString type = QStringLiteral("pong");
    std::int64_t ts = 0;

    bool operator==(const PongMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<PongMessage> fromJson(const Json& value);
};

// "peer_update": the sender's name, port and the devices it has sessions with.
struct PeerUpdateMessage {
    static constexpr std::string_view typeName = "peer_update";
    QString type = QStringLiteral("peer_update");
    QString deviceName;
    std::uint16_t listenPort = 0;
    std::vector<PeerHint> peers;

    bool operator==(const PeerUpdateMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<PeerUpdateMessage> fromJson(const Json& value);
};

// "clip_text": a text item.
struct ClipTextMessage {
    static constexpr std::string_view typeName = "clip_text";
    QString type = QStringLiteral("clip_text");
    QString eventId;
    std::int64_t timestampMs = 0;
    QString originDeviceId;
    QString originDeviceName;
    SyncPlatform originPlatform = SyncPlatform::other;
    QString fingerprint;
    QString text;
    std::optional<QString> targetDeviceId;

    bool operator==(const ClipTextMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<ClipTextMessage> fromJson(const Json& value);
};

// The metadata block of an image frame (no `type`).
struct ClipImageMeta {
    QString eventId;
    std::int64_t timestampMs = 0;
    QString originDeviceId;
    QString originDeviceName;
    SyncPlatform originPlatform = SyncPlatform::other;
    QString fingerprint;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t byteSize = 0;  // PNG bytes after the metadata
    std::optional<QString> targetDeviceId;

    bool operator==(const ClipImageMeta&) const = default;
    Json toJson() const;
    static SyncDecoded<ClipImageMeta> fromJson(const Json& value);
};

// "clip_files": the manifest of a batch offered for pulling.
struct ClipFilesMessage {
    static constexpr std::string_view typeName = "clip_files";
    QString type = QStringLiteral("clip_files");
    QString eventId;
    std::int64_t timestampMs = 0;
    QString originDeviceId;
    QString originDeviceName;
    SyncPlatform originPlatform = SyncPlatform::other;
    QString fingerprint;
    QString transferId;
    std::int64_t totalBytes = 0;
    std::vector<SharedFileEntry> entries;
    std::optional<QString> targetDeviceId;

    bool operator==(const ClipFilesMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<ClipFilesMessage> fromJson(const Json& value);
};

// "file_pull_req": asks for the bytes of one entry from `offset` on.
struct FilePullRequestMessage {
    static constexpr std::string_view typeName = "file_pull_req";
    QString type = QStringLiteral("file_pull_req");
    QString transferId;
    std::int64_t fileIndex = 0;
    std::int64_t offset = 0;

    bool operator==(const FilePullRequestMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<FilePullRequestMessage> fromJson(const Json& value);
};

// "file_pull_done": ends a successful answer to a pull.
struct FilePullDoneMessage {
    static constexpr std::string_view typeName = "file_pull_done";
    QString type = QStringLiteral("file_pull_done");
    QString transferId;
    std::int64_t fileIndex = 0;
    std::int64_t totalSent = 0;
    QString sha256;

    bool operator==(const FilePullDoneMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<FilePullDoneMessage> fromJson(const Json& value);
};

// "file_pull_err": ends a failed answer ("not_found", "invalid_offset", "read_error").
struct FilePullErrorMessage {
    static constexpr std::string_view typeName = "file_pull_err";
    QString type = QStringLiteral("file_pull_err");
    QString transferId;
    std::int64_t fileIndex = 0;
    QString code;
    QString message;

    bool operator==(const FilePullErrorMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<FilePullErrorMessage> fromJson(const Json& value);
};

// "group_rotate": the new group key after a device was removed.
struct GroupRotateMessage {
    static constexpr std::string_view typeName = "group_rotate";
    QString type = QStringLiteral("group_rotate");
    QString newGroupKey;
    QStringList revokedDeviceIds;

    bool operator==(const GroupRotateMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<GroupRotateMessage> fromJson(const Json& value);
};

// "bye": the puller's farewell on a file connection.
struct ByeMessage {
    static constexpr std::string_view typeName = "bye";
    QString type = QStringLiteral("bye");

    bool operator==(const ByeMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<ByeMessage> fromJson(const Json& value);
};

// The document of one UDP discovery datagram (no `type`).
struct DiscoveryBeacon {
    std::int64_t proto = 1;
    QString deviceId;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    QString groupId;
    std::uint16_t tcpPort = 0;
    bool pairingOpen = false;

    bool operator==(const DiscoveryBeacon&) const = default;
    Json toJson() const;
    static SyncDecoded<DiscoveryBeacon> fromJson(const Json& value);
};
