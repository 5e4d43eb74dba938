#include "ClipboardSync/Protocol/SyncFrame.h"

#include "Base/Json.h"

namespace {

void appendUInt32(QByteArray& out, std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void appendUInt64(QByteArray& out, std::uint64_t v)
{
    appendUInt32(out, std::uint32_t(v >> 32));
    appendUInt32(out, std::uint32_t(v));
}

using FrameResult = SyncExpected<SyncFrame, SyncFrame::CodecError>;
using BytesResult = SyncExpected<QByteArray, SyncFrame::CodecError>;

}  // namespace

std::uint32_t SyncFrame::readBigEndianUInt32(const QByteArray& bytes, qsizetype offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

SyncExpected<QByteArray, SyncFrame::CodecError> SyncFrame::encode(const SyncFrame& frame)
{
    return std::visit(
        [](const auto& f) -> BytesResult {
            using F = std::decay_t<decltype(f)>;
            QByteArray out;
            if constexpr (std::is_same_v<F, json>) {
                const std::int64_t total = 1 + std::int64_t(f.bytes.size());
                if (total > SyncWire::frameLimit) return CodecError{CodecError::frameTooLarge};
                out.reserve(qsizetype(total));
                out.append(char(1));
                out.append(f.bytes);
            } else if constexpr (std::is_same_v<F, fileChunk>) {
                const std::int64_t total = SyncWire::fileChunkHeaderSize + std::int64_t(f.data.size());
                if (total > SyncWire::frameLimit) return CodecError{CodecError::frameTooLarge};
                out.reserve(qsizetype(total));
                out.append(char(2));
                out.append(f.transferID.toRfc4122());
                appendUInt32(out, f.fileIndex);
                appendUInt64(out, f.offset);
                out.append(f.data);
            } else {
                const QByteArray meta = SyncJson::encode(f.meta);
                const std::int64_t total = 5 + std::int64_t(meta.size()) + std::int64_t(f.png.size());
                if (total > SyncWire::frameLimit) return CodecError{CodecError::frameTooLarge};
                out.reserve(qsizetype(total));
                out.append(char(3));
                appendUInt32(out, std::uint32_t(meta.size()));
                out.append(meta);
                out.append(f.png);
            }
            return out;
        },
        frame.value);
}

SyncExpected<SyncFrame, SyncFrame::CodecError> SyncFrame::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return CodecError{CodecError::emptyFrame};
    const auto kind = std::uint8_t(bytes.at(0));
    const qsizetype rest = bytes.size() - 1;
    switch (kind) {
    case 1: return FrameResult(SyncFrame{json{bytes.mid(1)}});
    case 2: {
        if (rest < SyncWire::fileChunkHeaderSize - 1) return CodecError{CodecError::truncatedPayload};
        fileChunk chunk;
        chunk.transferID = QUuid::fromRfc4122(QByteArrayView(bytes.constData() + 1, 16));
        chunk.fileIndex = readBigEndianUInt32(bytes, 17);
        chunk.offset = (std::uint64_t(readBigEndianUInt32(bytes, 21)) << 32) | readBigEndianUInt32(bytes, 25);
        chunk.data = bytes.mid(SyncWire::fileChunkHeaderSize);
        return FrameResult(SyncFrame{std::move(chunk)});
    }
    case 3: {
        if (rest < 4) return CodecError{CodecError::truncatedPayload};
        const std::uint32_t metaLength = readBigEndianUInt32(bytes, 1);
        if (metaLength == 0 || std::int64_t(rest) < std::int64_t(metaLength) + 4) return CodecError{CodecError::truncatedPayload};
        const QByteArray metaBytes = bytes.mid(5, qsizetype(metaLength));
        SyncDecoded<ClipImageMeta> meta = SyncJson::decode<ClipImageMeta>(metaBytes);
        if (!meta) return CodecError{CodecError::invalidMetadata};
        return FrameResult(SyncFrame{imageClip{meta.value(), bytes.mid(5 + qsizetype(metaLength))}});
    }
    default: return CodecError::unknown(kind);
    }
}

SyncExpected<QByteArray, SyncFrame::CodecError> SyncFrame::packWirePacket(const QByteArray& payload)
{
    if (std::int64_t(payload.size()) > SyncWire::packetPayloadLimit) return CodecError{CodecError::frameTooLarge};
    QByteArray out;
    out.reserve(qsizetype(SyncWire::packetHeaderSize) + payload.size());
    appendUInt32(out, std::uint32_t(payload.size()));
    out.append(payload);
    return out;
}

Json SyncControlEnvelope::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    return j;
}

SyncDecoded<SyncControlEnvelope> SyncControlEnvelope::fromJson(const Json& value)
{
    SyncJson::Reader r(value);
    SyncControlEnvelope envelope;
    envelope.type = r.string("type");
    return SyncJson::finish(r, std::move(envelope));
}

SyncDecoded<SyncControlEnvelope> SyncControlEnvelope::route(const QByteArray& jsonBytes)
{
    return SyncJson::decode<SyncControlEnvelope>(jsonBytes);
}

bool SyncControlEnvelope::is(std::string_view typeName) const
{
    return type == QLatin1String(typeName.data(), qsizetype(typeName.size()));
}
