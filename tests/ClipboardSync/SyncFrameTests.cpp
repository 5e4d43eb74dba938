#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUuid>

#include <limits>
#include <optional>
#include <variant>

namespace {

using CodecError = SyncFrame::CodecError;

QByteArray hexBytes(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

QUuid frameUuid() { return QUuid::fromString(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff")); }

const char* metaJson = R"({"eventId":"e","timestampMs":7,"originDeviceId":"d","originDeviceName":"n","originPlatform":"macos",)"
                       R"("fingerprint":"f","width":2,"height":3,"byteSize":0})";

QByteArray imageFrame(std::uint32_t metaLength, const QByteArray& rest)
{
    QByteArray b(1, char(3));
    b.append(char(metaLength >> 24)).append(char(metaLength >> 16)).append(char(metaLength >> 8)).append(char(metaLength));
    b.append(rest);
    return b;
}

ClipImageMeta sampleMeta()
{
    ClipImageMeta meta;
    meta.eventId = QStringLiteral("e");
    meta.timestampMs = 7;
    meta.originDeviceId = QStringLiteral("d");
    meta.originDeviceName = QStringLiteral("n");
    meta.originPlatform = SyncPlatform::macos;
    meta.fingerprint = QStringLiteral("f");
    meta.width = 2;
    meta.height = 3;
    return meta;
}

}  // namespace

TEST(SyncFrame, DecodesTheLayoutsByteForByte)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::variant<SyncFrame, CodecError> expected;
    };
    const QByteArray meta(metaJson);
    const QByteArray withoutWidth = QByteArray(metaJson).replace("\"width\":2,", "");
    const std::vector<Case> cases{
        {"kind 1 alone", hexBytes("01"), SyncFrame{SyncFrame::json{QByteArray()}}},
        {"kind 1 with JSON", hexBytes("017b7d"), SyncFrame{SyncFrame::json{QByteArray("{}")}}},
        {"kind 0", hexBytes("00"), CodecError::unknown(0)},
        {"kind 4 with more", hexBytes("04010203"), CodecError::unknown(4)},
        {"kind 255", hexBytes("ff"), CodecError::unknown(255)},
        {"empty", QByteArray(), CodecError{CodecError::emptyFrame}},
        {"chunk of 29 bytes",
         hexBytes("02"
                  "00112233445566778899aabbccddeeff"
                  "00000001"
                  "0000000000000002"),
         SyncFrame{SyncFrame::fileChunk{frameUuid(), 1, 2, QByteArray()}}},
        {"chunk of 28 bytes",
         hexBytes("02"
                  "00112233445566778899aabbccddeeff"
                  "00000001"
                  "00000000000000"),
         CodecError{CodecError::truncatedPayload}},
        {"chunk with data",
         hexBytes("02"
                  "00112233445566778899aabbccddeeff"
                  "00000001"
                  "0000000000000002"
                  "6162"),
         SyncFrame{SyncFrame::fileChunk{frameUuid(), 1, 2, QByteArray("ab")}}},
        {"chunk with all-FF numbers",
         hexBytes("02"
                  "00112233445566778899aabbccddeeff"
                  "ffffffff"
                  "ffffffffffffffff"),
         SyncFrame{SyncFrame::fileChunk{frameUuid(), 4'294'967'295u, 18'446'744'073'709'551'615ull, QByteArray()}}},
        {"image shorter than 5 bytes", hexBytes("03000000"), CodecError{CodecError::truncatedPayload}},
        {"image with metadata length 0", imageFrame(0, QByteArray()), CodecError{CodecError::truncatedPayload}},
        {"image with metadata length 0 and JSON", imageFrame(0, meta), CodecError{CodecError::truncatedPayload}},
        {"image with metadata longer than the frame", imageFrame(std::uint32_t(meta.size() + 1), meta),
         CodecError{CodecError::truncatedPayload}},
        {"image with length 2^32-1", imageFrame(0xffffffffu, meta), CodecError{CodecError::truncatedPayload}},
        {"image with metadata to the end", imageFrame(std::uint32_t(meta.size()), meta),
         SyncFrame{SyncFrame::imageClip{sampleMeta(), QByteArray()}}},
        {"image with PNG bytes", imageFrame(std::uint32_t(meta.size()), meta + QByteArray("\x89PNG")),
         SyncFrame{SyncFrame::imageClip{sampleMeta(), QByteArray("\x89PNG")}}},
        {"image metadata without width", imageFrame(std::uint32_t(withoutWidth.size()), withoutWidth),
         CodecError{CodecError::invalidMetadata}},
        {"image metadata not JSON", imageFrame(3, QByteArray("abc")), CodecError{CodecError::invalidMetadata}},
    };
    for (const Case& c : cases) {
        const auto decoded = SyncFrame::decode(c.bytes);
        if (const auto* frame = std::get_if<SyncFrame>(&c.expected)) {
            ASSERT_TRUE(decoded.ok()) << c.what;
            EXPECT_EQ(decoded.value(), *frame) << c.what;
            // The layouts are fixed: encoding the frame gives the same bytes back.
            const auto encoded = SyncFrame::encode(*frame);
            ASSERT_TRUE(encoded.ok()) << c.what;
            EXPECT_EQ(encoded.value().toHex(), c.bytes.toHex()) << c.what;
        } else {
            ASSERT_FALSE(decoded.ok()) << c.what;
            EXPECT_EQ(decoded.error(), std::get<CodecError>(c.expected)) << c.what << " kind " << decoded.error().kind;
        }
    }
}

TEST(SyncFrame, EncodesImagesAndPacketsExactly)
{
    const auto image = SyncFrame::encode(SyncFrame{SyncFrame::imageClip{sampleMeta(), QByteArray("PNG")}});
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value(), imageFrame(std::uint32_t(qstrlen(metaJson)), QByteArray(metaJson) + "PNG"));

    EXPECT_EQ(SyncFrame::packWirePacket(QByteArray("{}")).value().toHex(), "000000027b7d");
    EXPECT_EQ(SyncFrame::packWirePacket(QByteArray()).value().toHex(), "00000000");
    EXPECT_EQ(SyncFrame::readBigEndianUInt32(hexBytes("aa01020304"), 1), 0x01020304u);
    EXPECT_EQ(SyncFrame::readBigEndianUInt32(hexBytes("fffffffe"), 0), 0xfffffffeu);
}

TEST(SyncFrame, LimitsHoldAtTheirExactEdges)
{
    struct Case {
        const char* what;
        SyncFrame frame;
        bool fits;
    };
    const auto chunk = [](qsizetype n) { return SyncFrame{SyncFrame::fileChunk{frameUuid(), 0, 0, QByteArray(n, 'x')}}; };
    const auto json = [](qsizetype n) { return SyncFrame{SyncFrame::json{QByteArray(n, ' ')}}; };
    const std::vector<Case> cases{
        {"json of 20,971,519 bytes", json(20'971'519), true},
        {"json of 20,971,520 bytes", json(20'971'520), false},
        {"chunk of 20,971,491 bytes", chunk(20'971'491), true},
        {"chunk of 20,971,492 bytes", chunk(20'971'492), false},
    };
    for (const Case& c : cases) {
        const auto encoded = SyncFrame::encode(c.frame);
        EXPECT_EQ(encoded.ok(), c.fits) << c.what;
        if (encoded.ok()) {
            EXPECT_EQ(encoded.value().size(), SyncWire::frameLimit) << c.what;
        } else {
            EXPECT_EQ(encoded.error(), CodecError{CodecError::frameTooLarge}) << c.what;
        }
    }
    // An image's total counts the metadata too.
    const QByteArray meta = SyncJson::encode(sampleMeta());
    SyncFrame atLimit{SyncFrame::imageClip{sampleMeta(), QByteArray(SyncWire::frameLimit - 5 - meta.size(), 'p')}};
    EXPECT_TRUE(SyncFrame::encode(atLimit).ok());
    std::get<SyncFrame::imageClip>(atLimit.value).png.append('p');
    EXPECT_EQ(SyncFrame::encode(atLimit).error(), CodecError{CodecError::frameTooLarge});

    const auto packed = SyncFrame::packWirePacket(QByteArray(20'971'536, 'x'));
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(packed.value().left(4).toHex(), "01400010");
    EXPECT_EQ(SyncFrame::packWirePacket(QByteArray(20'971'537, 'x')).error(), CodecError{CodecError::frameTooLarge});
}

TEST(SyncFrame, DecodingWhatWasEncodedGivesTheFrameBack)
{
    ClipImageMeta targeted = sampleMeta();
    targeted.targetDeviceId = QStringLiteral("t");
    targeted.byteSize = 4;
    const std::vector<SyncFrame> frames{
        SyncFrame{SyncFrame::json{QByteArray()}},
        SyncFrame{SyncFrame::json{QByteArray(R"({"type":"ping","ts":1})")}},
        SyncFrame{SyncFrame::json{QByteArray(SyncWire::frameLimit - 1, '7')}},
        SyncFrame{SyncFrame::fileChunk{frameUuid(), 0, 0, QByteArray()}},
        SyncFrame{SyncFrame::fileChunk{QUuid::createUuid(), 9, 1ull << 40, QByteArray(1000, '\0')}},
        SyncFrame{SyncFrame::imageClip{sampleMeta(), QByteArray()}},
        SyncFrame{SyncFrame::imageClip{targeted, QByteArray("\x89PNG", 4)}},
    };
    for (const SyncFrame& frame : frames) {
        const auto encoded = SyncFrame::encode(frame);
        ASSERT_TRUE(encoded.ok());
        const auto decoded = SyncFrame::decode(encoded.value());
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.value(), frame) << frame.value.index();
    }
}

TEST(SyncFrame, JsonFramesAreRoutedByTheirType)
{
    PingMessage ping;
    ping.ts = 42;
    const auto encoded = SyncFrame::encodeJSON(ping);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(encoded.value(), QByteArray("\x01{\"type\":\"ping\",\"ts\":42}"));

    const auto frame = SyncFrame::decode(encoded.value());
    ASSERT_TRUE(frame.ok());
    const QByteArray& bytes = std::get<SyncFrame::json>(frame.value().value).bytes;
    const auto envelope = SyncControlEnvelope::route(bytes);
    ASSERT_TRUE(envelope.ok());
    EXPECT_TRUE(envelope->is(PingMessage::typeName));
    EXPECT_FALSE(envelope->is(PongMessage::typeName));
    EXPECT_EQ(SyncJson::decode<PingMessage>(bytes).value(), ping);

    struct Refused {
        const char* json;
        SyncJsonError::Kind kind;
    };
    const std::vector<Refused> refused{
        {R"({"ts":1})", SyncJsonError::missingKey},
        {R"({"type":null})", SyncJsonError::nullValue},
        {R"({"type":1})", SyncJsonError::wrongType},
        {R"(["ping"])", SyncJsonError::wrongType},
        {"", SyncJsonError::notJson},
        {R"({"type":"ping"} x)", SyncJsonError::notJson},
    };
    for (const Refused& r : refused) {
        const auto routed = SyncControlEnvelope::route(QByteArray(r.json));
        ASSERT_FALSE(routed.ok()) << r.json;
        EXPECT_EQ(routed.error().kind, r.kind) << r.json << ": " << routed.error().reason;
    }
    EXPECT_EQ(SyncControlEnvelope::route(QByteArray(R"({"type":"bye","x":[1,{"y":2.5}]})")).value().type, "bye");
}
