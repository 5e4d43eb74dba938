#include "ClipboardSync/Protocol/SyncFrame.h"
#include "ClipboardSync/Protocol/SyncHandshakeMessages.h"
#include "ClipboardSync/Protocol/SyncSessionMessages.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace {

// What decoding a document as one record gave: its encoding again, or the failure.
struct MessageOutcome {
    std::optional<QByteArray> reencoded;
    SyncJsonError error;
};

template <typename T>
MessageOutcome decodeAs(const QByteArray& json)
{
    const SyncDecoded<T> decoded = SyncJson::decode<T>(json);
    if (!decoded) return {std::nullopt, decoded.error()};
    return {SyncJson::encode(decoded.value()), {}};
}

using Decoder = MessageOutcome (*)(const QByteArray&);

struct MessageCase {
    const char* what;
    Decoder decode;
    std::string json;
    // The record encoded again, byte for byte; empty when decoding must fail with `kind`.
    std::string expected;
    SyncJsonError::Kind kind = SyncJsonError::notJson;
};

const std::string hello = R"({"type":"hello","proto":1,"mode":"sync",)";
const std::string helloTail
    = R"("deviceId":"d","deviceName":"n","platform":"macos","ephPub":"AA==","nonce":"BB==","listenPort":)";
const std::string helloAck
    = R"({"type":"hello_ack","proto":1,"accepted":true,"deviceId":"d","deviceName":"n","platform":"windows")";
const std::string clipText = R"({"type":"clip_text","eventId":"e","timestampMs":5,"originDeviceId":"o","originDeviceName":"n",)";
const std::string clipTextTail = R"("fingerprint":"f","text":"t")";
const std::string imageMeta
    = R"({"eventId":"e","timestampMs":5,"originDeviceId":"o","originDeviceName":"n","originPlatform":"macos","fingerprint":"f",)";
const std::string clipFiles
    = R"({"type":"clip_files","eventId":"e","timestampMs":5,"originDeviceId":"o","originDeviceName":"n","originPlatform":"other","fingerprint":"f","transferId":"t","totalBytes":3,"entries":[)";
const std::string beacon = R"({"proto":1,"deviceId":"d","deviceName":"n","platform":"macos","groupId":"g","tcpPort":37219)";

}  // namespace

TEST(SyncMessages, DecodeByTheTablesRules)
{
    using K = SyncJsonError;
    const std::vector<MessageCase> cases{
        // hello: optional group, strict mode, lenient platform, port range.
        {"hello without groupId", decodeAs<SyncHelloMessage>, hello + helloTail + "80}", hello + helloTail + "80}"},
        {"hello with groupId null", decodeAs<SyncHelloMessage>, hello + R"("groupId":null,)" + helloTail + "80}",
         hello + helloTail + "80}"},
        {"hello with groupId", decodeAs<SyncHelloMessage>, hello + R"("groupId":"g",)" + helloTail + "80}",
         hello + R"("groupId":"g",)" + helloTail + "80}"},
        {"hello mode Sync", decodeAs<SyncHelloMessage>, R"({"type":"hello","proto":1,"mode":"Sync",)" + helloTail + "80}", "",
         K::badValue},
        {"hello mode push", decodeAs<SyncHelloMessage>, R"({"type":"hello","proto":1,"mode":"push",)" + helloTail + "80}", "",
         K::badValue},
        {"hello mode pair", decodeAs<SyncHelloMessage>, R"({"type":"hello","proto":1,"mode":"pair",)" + helloTail + "0}",
         R"({"type":"hello","proto":1,"mode":"pair",)" + helloTail + "0}"},
        {"hello platform Windows", decodeAs<SyncHelloMessage>,
         hello + R"("deviceId":"d","deviceName":"n","platform":"Windows","ephPub":"","nonce":"","listenPort":1})",
         hello + R"("deviceId":"d","deviceName":"n","platform":"windows","ephPub":"","nonce":"","listenPort":1})"},
        {"hello platform beos", decodeAs<SyncHelloMessage>,
         hello + R"("deviceId":"d","deviceName":"n","platform":"beos","ephPub":"","nonce":"","listenPort":1})",
         hello + R"("deviceId":"d","deviceName":"n","platform":"other","ephPub":"","nonce":"","listenPort":1})"},
        {"hello without platform", decodeAs<SyncHelloMessage>,
         hello + R"("deviceId":"d","deviceName":"n","ephPub":"","nonce":"","listenPort":1})", "", K::missingKey},
        {"hello listenPort 65535", decodeAs<SyncHelloMessage>, hello + helloTail + "65535}", hello + helloTail + "65535}"},
        {"hello listenPort 65536", decodeAs<SyncHelloMessage>, hello + helloTail + "65536}", "", K::outOfRange},
        {"hello listenPort -1", decodeAs<SyncHelloMessage>, hello + helloTail + "-1}", "", K::outOfRange},
        {"hello listenPort 80.5", decodeAs<SyncHelloMessage>, hello + helloTail + "80.5}", "", K::wrongType},
        {"hello listenPort 8e1", decodeAs<SyncHelloMessage>, hello + helloTail + "8e1}", "", K::wrongType},
        {"hello listenPort as text", decodeAs<SyncHelloMessage>, hello + helloTail + "\"80\"}", "", K::wrongType},
        {"hello proto 2^63", decodeAs<SyncHelloMessage>,
         R"({"type":"hello","proto":9223372036854775808,"mode":"sync",)" + helloTail + "1}", "", K::outOfRange},
        {"hello proto -2^63", decodeAs<SyncHelloMessage>,
         R"({"type":"hello","proto":-9223372036854775808,"mode":"sync",)" + helloTail + "1}",
         R"({"type":"hello","proto":-9223372036854775808,"mode":"sync",)" + helloTail + "1}"},
        {"hello keys in another order", decodeAs<SyncHelloMessage>,
         R"({"listenPort":2,"mode":"file","nonce":"","ephPub":"","platform":"macos","deviceName":"n","deviceId":"d","proto":1,"type":"hello"})",
         R"({"type":"hello","proto":1,"mode":"file","deviceId":"d","deviceName":"n","platform":"macos","ephPub":"","nonce":"","listenPort":2})"},
        // hello_ack: optional fields.
        {"minimal hello_ack", decodeAs<SyncHelloAckMessage>, helloAck + "}", helloAck + "}"},
        {"refused hello_ack", decodeAs<SyncHelloAckMessage>,
         R"({"type":"hello_ack","proto":1,"accepted":false,"error":"wrong_group","deviceId":"d","deviceName":"n","platform":null,"ephPub":null,"listenPort":9})",
         R"({"type":"hello_ack","proto":1,"accepted":false,"error":"wrong_group","deviceId":"d","deviceName":"n","platform":"other","listenPort":9})"},
        {"hello_ack without accepted", decodeAs<SyncHelloAckMessage>,
         R"({"type":"hello_ack","proto":1,"error":"revoked","deviceId":"d","deviceName":"n","platform":"macos"})", "",
         K::missingKey},
        {"hello_ack accepted as 1", decodeAs<SyncHelloAckMessage>,
         R"({"type":"hello_ack","proto":1,"accepted":1,"deviceId":"d","deviceName":"n","platform":"macos"})", "", K::wrongType},
        {"hello_ack proof as number", decodeAs<SyncHelloAckMessage>, helloAck + R"(,"proof":5})", "", K::wrongType},
        // auth, pairing, bye, pong.
        {"auth_ok with no peers", decodeAs<AuthOkMessage>, R"({"type":"auth_ok","peers":[]})",
         R"({"type":"auth_ok","peers":[]})"},
        {"auth_ok without peers", decodeAs<AuthOkMessage>, R"({"type":"auth_ok"})", "", K::missingKey},
        {"auth_ok with a peer", decodeAs<AuthOkMessage>,
         R"({"type":"auth_ok","peers":[{"port":1,"host":"h","platform":"MacOS","deviceName":"n","deviceId":"d","x":0}]})",
         R"({"type":"auth_ok","peers":[{"deviceId":"d","deviceName":"n","platform":"macos","host":"h","port":1}]})"},
        {"auth_ok with a peer without port", decodeAs<AuthOkMessage>,
         R"({"type":"auth_ok","peers":[{"deviceId":"d","deviceName":"n","platform":"macos","host":"h"}]})", "", K::missingKey},
        {"auth_finish", decodeAs<AuthFinishMessage>, R"({"proof":"cA==","type":"auth_finish"})",
         R"({"type":"auth_finish","proof":"cA=="})"},
        {"pair_grant", decodeAs<PairGrantMessage>, R"({"type":"pair_grant","groupKey":"k","peers":[]})",
         R"({"type":"pair_grant","groupKey":"k","peers":[]})"},
        {"pair_reject without reason", decodeAs<PairRejectMessage>, R"({"type":"pair_reject"})", "", K::missingKey},
        {"pair_cancel with extra keys", decodeAs<PairCancelMessage>, R"({"type":"pair_cancel","why":[1,2],"n":null})",
         R"({"type":"pair_cancel"})"},
        {"bye with extra keys", decodeAs<ByeMessage>, R"({"type":"bye","a":{"b":1.5}})", R"({"type":"bye"})"},
        {"pong with extra keys", decodeAs<PongMessage>, R"({"type":"pong","ts":-3,"x":"y"})", R"({"type":"pong","ts":-3})"},
        {"ping without type", decodeAs<PingMessage>, R"({"ts":1})", "", K::missingKey},
        // Session messages.
        {"clip_text without target", decodeAs<ClipTextMessage>, clipText + R"("originPlatform":"macos",)" + clipTextTail + "}",
         clipText + R"("originPlatform":"macos",)" + clipTextTail + "}"},
        {"clip_text with target null", decodeAs<ClipTextMessage>,
         clipText + R"("originPlatform":"macos",)" + clipTextTail + R"(,"targetDeviceId":null})",
         clipText + R"("originPlatform":"macos",)" + clipTextTail + "}"},
        {"clip_text with target", decodeAs<ClipTextMessage>,
         clipText + R"("originPlatform":"Windows",)" + clipTextTail + R"(,"targetDeviceId":"x"})",
         clipText + R"("originPlatform":"windows",)" + clipTextTail + R"(,"targetDeviceId":"x"})"},
        {"clip_text without originPlatform", decodeAs<ClipTextMessage>, clipText + clipTextTail + "}", "", K::missingKey},
        {"image meta", decodeAs<ClipImageMeta>, imageMeta + R"("width":1,"height":2,"byteSize":3})",
         imageMeta + R"("width":1,"height":2,"byteSize":3})"},
        {"image meta width 1.5", decodeAs<ClipImageMeta>, imageMeta + R"("width":1.5,"height":2,"byteSize":3})", "",
         K::wrongType},
        {"image meta width 1.0", decodeAs<ClipImageMeta>, imageMeta + R"("width":1.0,"height":2,"byteSize":3})", "",
         K::wrongType},
        {"image meta without byteSize", decodeAs<ClipImageMeta>, imageMeta + R"("width":1,"height":2})", "", K::missingKey},
        {"clip_files", decodeAs<ClipFilesMessage>,
         clipFiles + R"({"index":0,"relativePath":"a","isDirectory":false,"size":3,"modifiedMs":-5}]})",
         clipFiles + R"({"index":0,"relativePath":"a","isDirectory":false,"size":3,"modifiedMs":-5}]})"},
        {"clip_files entry without modifiedMs", decodeAs<ClipFilesMessage>,
         clipFiles + R"({"index":0,"relativePath":"a","isDirectory":false,"size":3}]})", "", K::missingKey},
        {"clip_files entry size 1.5", decodeAs<ClipFilesMessage>,
         clipFiles + R"({"index":0,"relativePath":"a","isDirectory":false,"size":1.5,"modifiedMs":0}]})", "", K::wrongType},
        {"clip_files entry size 1e3", decodeAs<ClipFilesMessage>,
         clipFiles + R"({"index":0,"relativePath":"a","isDirectory":false,"size":1e3,"modifiedMs":0}]})", "", K::wrongType},
        {"clip_files entry not an object", decodeAs<ClipFilesMessage>, clipFiles + R"(7]})", "", K::wrongType},
        {"file_pull_req offset 2^63-1", decodeAs<FilePullRequestMessage>,
         R"({"type":"file_pull_req","transferId":"t","fileIndex":0,"offset":9223372036854775807})",
         R"({"type":"file_pull_req","transferId":"t","fileIndex":0,"offset":9223372036854775807})"},
        {"file_pull_req offset 2^63", decodeAs<FilePullRequestMessage>,
         R"({"type":"file_pull_req","transferId":"t","fileIndex":0,"offset":9223372036854775808})", "", K::outOfRange},
        {"file_pull_req offset 2^64", decodeAs<FilePullRequestMessage>,
         R"({"type":"file_pull_req","transferId":"t","fileIndex":0,"offset":18446744073709551616})", "", K::wrongType},
        {"file_pull_done", decodeAs<FilePullDoneMessage>,
         R"({"type":"file_pull_done","transferId":"t","fileIndex":2,"totalSent":9,"sha256":"ab"})",
         R"({"type":"file_pull_done","transferId":"t","fileIndex":2,"totalSent":9,"sha256":"ab"})"},
        {"file_pull_err without message", decodeAs<FilePullErrorMessage>,
         R"({"type":"file_pull_err","transferId":"t","fileIndex":2,"code":"not_found"})", "", K::missingKey},
        {"group_rotate", decodeAs<GroupRotateMessage>,
         R"({"type":"group_rotate","newGroupKey":"k","revokedDeviceIds":["a","b"]})",
         R"({"type":"group_rotate","newGroupKey":"k","revokedDeviceIds":["a","b"]})"},
        {"group_rotate with a number id", decodeAs<GroupRotateMessage>,
         R"({"type":"group_rotate","newGroupKey":"k","revokedDeviceIds":["a",1]})", "", K::wrongType},
        {"peer_update listenPort 65536", decodeAs<PeerUpdateMessage>,
         R"({"type":"peer_update","deviceName":"n","listenPort":65536,"peers":[]})", "", K::outOfRange},
        {"beacon with an extra type", decodeAs<DiscoveryBeacon>, beacon + R"(,"pairingOpen":true,"type":"x"})",
         beacon + R"(,"pairingOpen":true})"},
        {"beacon without pairingOpen", decodeAs<DiscoveryBeacon>, beacon + "}", "", K::missingKey},
        // The document itself.
        {"not an object", decodeAs<PingMessage>, R"([{"type":"ping","ts":1}])", "", K::wrongType},
        {"invalid UTF-8", decodeAs<PingMessage>, "{\"type\":\"p\xff\",\"ts\":1}", "", K::notJson},
        {"lone surrogate escape", decodeAs<PingMessage>, R"({"type":"\ud800","ts":1})", "", K::notJson},
        {"number past a double", decodeAs<PingMessage>, R"({"type":"ping","ts":1,"x":1e999})", "", K::notJson},
        {"trailing text", decodeAs<PingMessage>, R"({"type":"ping","ts":1}{})", "", K::notJson},
    };
    for (const MessageCase& c : cases) {
        const MessageOutcome outcome = c.decode(QByteArray::fromStdString(c.json));
        if (!c.expected.empty()) {
            ASSERT_TRUE(outcome.reencoded) << c.what << ": " << outcome.error.reason;
            EXPECT_EQ(outcome.reencoded->toStdString(), c.expected) << c.what;
        } else {
            ASSERT_FALSE(outcome.reencoded) << c.what << " decoded as " << outcome.reencoded->toStdString();
            EXPECT_EQ(outcome.error.kind, c.kind) << c.what << ": " << outcome.error.reason;
            EXPECT_FALSE(outcome.error.reason.empty()) << c.what;
        }
    }
}

TEST(SyncMessages, DocumentsFromPeersAreBoundedBeforeTheyAreBuilt)
{
    const auto nested = [](int depth) {
        return QByteArray(R"({"type":"bye","x":)") + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
    };
    EXPECT_TRUE(SyncJson::decode<ByeMessage>(nested(64)).ok());
    EXPECT_EQ(SyncJson::decode<ByeMessage>(nested(65)).error().kind, SyncJsonError::tooDeep);
    EXPECT_EQ(SyncJson::decode<ByeMessage>(QByteArray(1'000'000, '[')).error().kind, SyncJsonError::tooDeep);

    QByteArray many = R"({"type":"bye","x":[)";
    for (std::int64_t i = 0; i < SyncJson::maxValues; ++i) many.append("0,");
    many.append("0]}");
    EXPECT_EQ(SyncJson::decode<ByeMessage>(many).error().kind, SyncJsonError::tooManyValues);

    const auto withMembers = [](int count) {
        QByteArray doc = R"({"type":"bye")";
        for (int i = 1; i < count; ++i) doc.append(",\"k" + QByteArray::number(i) + "\":0");
        return doc + "}";
    };
    EXPECT_TRUE(SyncJson::decode<ByeMessage>(withMembers(SyncJson::maxObjectMembers)).ok());
    EXPECT_EQ(SyncJson::decode<ByeMessage>(withMembers(SyncJson::maxObjectMembers + 1)).error().kind,
              SyncJsonError::tooManyValues);
}

TEST(SyncMessages, EncodingWritesNoNullAndReplacesBrokenText)
{
    SyncHelloMessage pairHello;
    pairHello.mode = HandshakeMode::pair;
    pairHello.deviceId = QStringLiteral("d");
    EXPECT_EQ(
        SyncJson::encode(pairHello),
        QByteArray(
            R"({"type":"hello","proto":1,"mode":"pair","deviceId":"d","deviceName":"","platform":"other","ephPub":"","nonce":"","listenPort":0})"));

    SyncHelloAckMessage ack;
    EXPECT_FALSE(SyncJson::encode(ack).contains("null"));
    ClipImageMeta meta;
    EXPECT_FALSE(SyncJson::encode(meta).contains("null"));

    // A clipboard text with an unpaired surrogate still goes out, as valid UTF-8.
    ClipTextMessage text;
    text.text = QStringLiteral("a") + QChar(char16_t(0xd800)) + QStringLiteral("b");
    const QByteArray bytes = SyncJson::encode(text);
    const auto back = SyncJson::decode<ClipTextMessage>(bytes);
    ASSERT_TRUE(back.ok()) << back.error().reason;
    EXPECT_TRUE(back->text.startsWith(QLatin1Char('a')) && back->text.endsWith(QLatin1Char('b')));
    EXPECT_FALSE(back->text.contains(QChar(char16_t(0xd800))));
}

TEST(SyncMessages, Base64FieldsAreStandardAndPadded)
{
    const std::vector<std::pair<QString, std::optional<QByteArray>>> cases{
        {QStringLiteral("AAECAw=="), QByteArray("\x00\x01\x02\x03", 4)},
        {QStringLiteral("+/8="), QByteArray("\xfb\xff", 2)},
        {QStringLiteral(""), QByteArray()},
        {QStringLiteral("AAECAw"), std::nullopt},
        {QStringLiteral("-_8="), std::nullopt},
        {QStringLiteral("AAEC\nAw=="), std::nullopt},
        {QStringLiteral("AA=A"), std::nullopt},
        {QStringLiteral("A==="), std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SyncJson::base64Bytes(text), expected) << text.toStdString();
}
