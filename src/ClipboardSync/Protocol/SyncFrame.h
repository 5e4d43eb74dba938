#pragma once

#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <string_view>
#include <variant>

// The sizes of the wire layouts. Every number in them is big-endian; nothing is padded.
namespace SyncWire {
// The largest encoded frame, kind byte included.
inline constexpr std::int64_t frameLimit = 20'971'520;
// The largest packet payload: a frame at the limit plus the 16-byte tag that sealing appends.
inline constexpr std::int64_t packetPayloadLimit = 20'971'536;
// A packet's length prefix.
inline constexpr std::int64_t packetHeaderSize = 4;
// Kind byte, UUID, file index, offset.
inline constexpr std::int64_t fileChunkHeaderSize = 29;
}  // namespace SyncWire

// What one sealed packet carries: a JSON message, a piece of a file, or an image with its metadata.
struct SyncFrame {
    // Kind 1: one UTF-8 JSON document.
    struct json {
        QByteArray bytes;
        bool operator==(const json&) const = default;
    };
    // Kind 2: the bytes of a file from `offset` on.
    struct fileChunk {
        QUuid transferID;
        std::uint32_t fileIndex = 0;
        std::uint64_t offset = 0;
        QByteArray data;
        bool operator==(const fileChunk&) const = default;
    };
    // Kind 3: an image and its metadata.
    struct imageClip {
        ClipImageMeta meta;
        QByteArray png;
        bool operator==(const imageClip&) const = default;
    };

    struct CodecError {
        enum Kind { unknownKind, emptyFrame, truncatedPayload, invalidMetadata, frameTooLarge };
        Kind kind = emptyFrame;
        std::uint8_t byte = 0;  // the kind byte read, for unknownKind only

        static CodecError unknown(std::uint8_t kindByte) { return CodecError{unknownKind, kindByte}; }
        bool operator==(const CodecError&) const = default;
    };

    std::variant<json, fileChunk, imageClip> value;
    bool operator==(const SyncFrame&) const = default;

    // The frame's bytes; frameTooLarge past frameLimit (a frame of exactly the limit encodes).
    static SyncExpected<QByteArray, CodecError> encode(const SyncFrame& frame);
    // One opened packet's plaintext. The JSON of a json frame is not parsed here.
    static SyncExpected<SyncFrame, CodecError> decode(const QByteArray& bytes);
    // The length prefix and the payload; frameTooLarge past packetPayloadLimit.
    static SyncExpected<QByteArray, CodecError> packWirePacket(const QByteArray& payload);
    // The caller guarantees four bytes at `offset`.
    static std::uint32_t readBigEndianUInt32(const QByteArray& bytes, qsizetype offset);

    // A message of the session or handshake as an encoded json frame.
    template <typename Message>
    static SyncExpected<QByteArray, CodecError> encodeJSON(const Message& message)
    {
        return encode(SyncFrame{json{SyncJson::encode(message)}});
    }
};

// The part every JSON message shares: its `type`, by which a json frame is routed. Every other key
// is ignored.
struct SyncControlEnvelope {
    QString type;

    bool operator==(const SyncControlEnvelope&) const = default;
    Json toJson() const;
    static SyncDecoded<SyncControlEnvelope> fromJson(const Json& value);

    // The envelope of a json frame's bytes; the caller then decodes the same bytes as the message
    // of that type (SyncJson::decode<ClipTextMessage>(bytes), say).
    static SyncDecoded<SyncControlEnvelope> route(const QByteArray& jsonBytes);
    bool is(std::string_view typeName) const;
};
