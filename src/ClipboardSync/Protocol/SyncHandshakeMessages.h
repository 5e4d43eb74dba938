#pragma once

#include "Base/JsonFwd.h"
#include "ClipboardStore/SyncPlatform.h"
#include "ClipboardSync/Protocol/HandshakeMode.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The messages that open a connection and those of pairing. Each writes its fields in declaration
// order, optional ones only when present; `type` is read like any other text (routing has chosen
// the record already). Byte strings are standard Base64 texts (SyncJson::base64Bytes).

// "hello": the first message of a connection, from the dialling device.
struct SyncHelloMessage {
    static constexpr std::string_view typeName = "hello";
    QString type = QStringLiteral("hello");
    std::int64_t proto = 1;
    HandshakeMode mode = HandshakeMode::sync;
    std::optional<QString> groupId;  // left out in mode pair
    QString deviceId;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    QString ephPub;
    QString nonce;
    std::uint16_t listenPort = 0;

    bool operator==(const SyncHelloMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<SyncHelloMessage> fromJson(const Json& value);
};

// "hello_ack": the answer to "hello".
struct SyncHelloAckMessage {
    static constexpr std::string_view typeName = "hello_ack";
    QString type = QStringLiteral("hello_ack");
    std::int64_t proto = 1;
    bool accepted = false;
    std::optional<QString> error;  // why the hello was refused
    QString deviceId;
    QString deviceName;
    SyncPlatform platform = SyncPlatform::other;
    std::optional<QString> ephPub;
    std::optional<QString> nonce;
    std::optional<QString> proof;
    std::optional<std::uint16_t> listenPort;

    bool operator==(const SyncHelloAckMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<SyncHelloAckMessage> fromJson(const Json& value);
};

// "auth_finish": the dialling device's proof.
struct AuthFinishMessage {
    static constexpr std::string_view typeName = "auth_finish";
    QString type = QStringLiteral("auth_finish");
    QString proof;

    bool operator==(const AuthFinishMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<AuthFinishMessage> fromJson(const Json& value);
};

// "auth_ok": the handshake succeeded; hints about further devices.
struct AuthOkMessage {
    static constexpr std::string_view typeName = "auth_ok";
    QString type = QStringLiteral("auth_ok");
    std::vector<PeerHint> peers;

    bool operator==(const AuthOkMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<AuthOkMessage> fromJson(const Json& value);
};

// "pair_grant": the answering device admits the initiator to its group.
struct PairGrantMessage {
    static constexpr std::string_view typeName = "pair_grant";
    QString type = QStringLiteral("pair_grant");
    QString groupKey;
    std::vector<PeerHint> peers;

    bool operator==(const PairGrantMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<PairGrantMessage> fromJson(const Json& value);
};

// "pair_reject": the pairing request is refused ("declined", "timeout").
struct PairRejectMessage {
    static constexpr std::string_view typeName = "pair_reject";
    QString type = QStringLiteral("pair_reject");
    QString reason;

    bool operator==(const PairRejectMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<PairRejectMessage> fromJson(const Json& value);
};

// "pair_cancel": the initiator withdraws its request.
struct PairCancelMessage {
    static constexpr std::string_view typeName = "pair_cancel";
    QString type = QStringLiteral("pair_cancel");

    bool operator==(const PairCancelMessage&) const = default;
    Json toJson() const;
    static SyncDecoded<PairCancelMessage> fromJson(const Json& value);
};
