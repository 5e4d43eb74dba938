#include "ClipboardSync/SyncCrypto.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>
#include <variant>
#include <vector>

// The golden values of the key schedule below were computed outside this code, with Python's
// `cryptography` module and hashlib/hmac, from the same inputs and the labels of SyncLabels.h:
//   transcript = sha256(label + mode + clientNonce + serverNonce + clientPub + serverPub + clientID + b"\0" + serverID)
//   proofs = hmac(groupKey, proofLabel + transcript, sha256)
//   keys = HKDF(SHA256(), 32, salt=transcript, info=label).derive(sharedSecret [+ groupKey in sync and file])
//   sealed = AESGCM(key).encrypt(b"\0" * 4 + counter, plaintext, counter) with counter 8 bytes big-endian

using namespace VoskSyncCrypto;

namespace {

QByteArray keyHex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }
QString hexOf(const QByteArray& bytes) { return hexLower(bytes); }

QByteArray counting(int from, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) out.append(char(from + i));
    return out;
}

const char* alicePrivate = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
const char* alicePublic = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
const char* bobPrivate = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
const char* bobPublic = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";

// The handshake of the golden vectors: client = Alice, server = Bob.
struct Handshake {
    QByteArray groupKey = counting(0, 32);
    QByteArray clientNonce = counting(0, 16);
    QByteArray serverNonce = counting(16, 16);
    QByteArray clientPub = keyHex(alicePublic);
    QByteArray serverPub = keyHex(bobPublic);
    QString clientID = QStringLiteral("11111111-1111-4111-8111-111111111111");
    QString serverID = QStringLiteral("22222222-2222-4222-8222-222222222222");
    QByteArray secret = keyHex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    QByteArray transcript(HandshakeMode mode) const
    {
        return deriveTranscript(mode, clientNonce, serverNonce, clientPub, serverPub, clientID, serverID);
    }
    SyncSessionKeys sync(HandshakeMode mode) const
    {
        auto keys = deriveSyncSession(mode, groupKey, clientNonce, serverNonce, clientPub, serverPub, clientID, serverID, secret);
        EXPECT_TRUE(keys.ok());
        return keys.ok() ? keys.value() : SyncSessionKeys{};
    }
};

std::shared_ptr<SyncCipher> cipher(const QByteArray& send, const QByteArray& recv)
{
    auto made = SyncCipher::create(send, recv);
    EXPECT_TRUE(made.ok());
    return made.ok() ? made.value() : nullptr;
}

}  // namespace

TEST(SyncCrypto, PublishedVectorsThroughOurWrappers)
{
    EXPECT_EQ(hexOf(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexOf(hmacSHA256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hexOf(hkdfSHA256(keyHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"), keyHex("000102030405060708090a0b0c"),
                               keyHex("f0f1f2f3f4f5f6f7f8f9"), 42)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");

    // RFC 7748 section 6.1, both ways, and the public keys each private key gives.
    auto alice = X25519KeyPair::fromRawPrivateKey(keyHex(alicePrivate));
    auto bob = X25519KeyPair::fromRawPrivateKey(keyHex(bobPrivate));
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(hexOf(alice->rawPublicKey()), alicePublic);
    EXPECT_EQ(hexOf(bob->rawPublicKey()), bobPublic);
    const auto ab = sharedSecret(*alice, keyHex(bobPublic));
    const auto ba = sharedSecret(*bob, keyHex(alicePublic));
    ASSERT_TRUE(ab.ok() && ba.ok());
    EXPECT_EQ(hexOf(ab.value()), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(ab.value(), ba.value());

    // Test case 14 of the published AES-GCM test vectors.
    const auto sealed = aes256GCMSeal(QByteArray(32, '\0'), QByteArray(12, '\0'), QByteArray(), QByteArray(16, '\0'));
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(hexOf(sealed.value()), "cea7403d4d606b6e074ec5d3baf39d18"
                                     "d0d1c8a799996bf0265b98b5d48ab919");
}

TEST(SyncCrypto, GoldenKeySchedule)
{
    const Handshake h;
    EXPECT_EQ(groupID(h.groupKey), "9650087ade2cd37469fcbc77c4733512");

    const SyncSessionKeys sync = h.sync(HandshakeMode::sync);
    EXPECT_EQ(hexOf(sync.transcript), "f5580f3217134926841df4f0ad11573617ea12f4411195cb5295b8177e7964ad");
    EXPECT_EQ(hexOf(sync.serverProof), "2910bac00c57709c3ee1932b8bd919bea380db1dbacdeb572d74d36efdb7b6a3");
    EXPECT_EQ(hexOf(sync.clientProof), "a06902963edd3b99ba2cc0fd1664c0e557ad90fa47d4df9e0bc5fb795dc61bb8");
    EXPECT_EQ(hexOf(sync.c2sKey), "4e9f5800b295f374d6ce26e4df468c5ad2c26f0dd10277a3d3153f827944fb98");
    EXPECT_EQ(hexOf(sync.s2cKey), "0fd79d4da63376c47d2c9afac787784f846da63387742d4d0c3b9411edcfcf43");

    EXPECT_EQ(hexOf(h.sync(HandshakeMode::file).transcript), "1f1255fab50bc09de1c88d95eee1094a632e1150f75feb2e10fef138434947f9");

    const auto pair = derivePairingSession(h.clientNonce, h.serverNonce, h.clientPub, h.serverPub, h.clientID, h.serverID,
                                           h.secret);
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(hexOf(pair->transcript), "dfdef3de8bce345247c75b16e399c4d9f1cb0b6b4d89688da3adb9ef447af2e8");
    EXPECT_EQ(pair->code, "930590");
    EXPECT_EQ(hexOf(pair->c2sKey), "459ac15f06ff321cde355ac7a9d9e6006631eff1211b977cb9474c4b66442054");
    EXPECT_EQ(hexOf(pair->s2cKey), "c9b47c4ca7ce83355f5aa2576c501d056078935712cb1e5efe21346cd5aee38c");

    // Sealing at counters 0 and 1, and the empty plaintext, opened again by the other side.
    auto client = cipher(sync.c2sKey, sync.s2cKey);
    const auto first = client->seal("hello");
    const auto second = client->seal("hello");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(hexOf(first.value()), "daa25fb2f62b543c11128f14b5b365b2815dc67c26");
    EXPECT_EQ(hexOf(second.value()), "3383492603b960228ee375a5f3b7f40f8145cddd20");
    EXPECT_NE(first.value(), second.value());  // the same plaintext sealed twice differs
    auto fresh = cipher(sync.c2sKey, sync.s2cKey);
    const auto empty = fresh->seal(QByteArray());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(hexOf(empty.value()), "ddba2b32079a33657bb46084d05d22fb");

    auto server = cipher(sync.s2cKey, sync.c2sKey);
    EXPECT_EQ(server->open(first.value()).toOptional(), QByteArray("hello"));
    EXPECT_EQ(server->open(second.value()).toOptional(), QByteArray("hello"));
    auto emptyReader = cipher(sync.s2cKey, sync.c2sKey);
    const auto opened = emptyReader->open(empty.value());
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->isEmpty());
    EXPECT_EQ(emptyReader->recvSeq(), 1u);

    EXPECT_EQ(encodeInviteCode(h.groupKey, std::nullopt), "vosksync://join?k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
    EXPECT_EQ(encodeInviteCode(h.groupKey, std::nullopt).size(), 61);
}

TEST(SyncCrypto, PairingCodesAreTheFirstFourBytesModuloAMillion)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"0000002a", "000042"}, {"000f4240", "000000"}, {"ffffffff", "967295"}};
    for (const auto& [head, code] : cases) EXPECT_EQ(pairingCode(keyHex(head) + QByteArray(28, '\x5a')), code) << head;
}

TEST(SyncCrypto, EveryTranscriptInputCounts)
{
    const Handshake base;
    const QByteArray reference = base.transcript(HandshakeMode::sync);
    struct Case {
        const char* what;
        void (*change)(Handshake&);
        HandshakeMode mode = HandshakeMode::sync;
    };
    const std::vector<Case> cases{
        {"mode", [](Handshake&) {}, HandshakeMode::file},
        {"client nonce", [](Handshake& h) { h.clientNonce[0] = 'x'; }},
        {"server nonce", [](Handshake& h) { h.serverNonce[15] = 'x'; }},
        {"client key", [](Handshake& h) { h.clientPub[31] = char(h.clientPub[31] ^ 1); }},
        {"server key", [](Handshake& h) { h.serverPub[0] = char(h.serverPub[0] ^ 1); }},
        {"client id", [](Handshake& h) { h.clientID[0] = QLatin1Char('3'); }},
        {"server id", [](Handshake& h) { h.serverID[35] = QLatin1Char('3'); }},
        {"a character moved across the separator",
         [](Handshake& h) {
             h.serverID.prepend(h.clientID.back());
             h.clientID.chop(1);
         }},
    };
    for (const Case& c : cases) {
        Handshake changed;
        c.change(changed);
        EXPECT_NE(changed.transcript(c.mode), reference) << c.what;
    }
}

TEST(SyncCrypto, KeyLengthsAndPublicKeysAreChecked)
{
    const Handshake h;
    auto derive = [&](const QByteArray& groupKey, const QByteArray& secret) {
        return deriveSyncSession(HandshakeMode::sync, groupKey, h.clientNonce, h.serverNonce, h.clientPub, h.serverPub,
                                 h.clientID, h.serverID, secret);
    };
    EXPECT_EQ(derive(QByteArray(31, 'k'), h.secret).error(), CryptoError::invalidKeyLength);
    EXPECT_EQ(derive(h.groupKey, QByteArray(33, 's')).error(), CryptoError::invalidKeyLength);
    EXPECT_EQ(derivePairingSession(h.clientNonce, h.serverNonce, h.clientPub, h.serverPub, h.clientID, h.serverID, QByteArray())
                  .error(),
              CryptoError::invalidKeyLength);
    EXPECT_EQ(SyncCipher::create(QByteArray(31, 'a'), QByteArray(32, 'b')).error(), CryptoError::invalidKeyLength);
    EXPECT_EQ(SyncCipher::create(QByteArray(32, 'a'), QByteArray(33, 'b')).error(), CryptoError::invalidKeyLength);

    auto own = X25519KeyPair::generate();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->rawPublicKey().size(), 32);
    EXPECT_EQ(sharedSecret(*own, QByteArray(31, 'p')).error(), Failure{CryptoError::invalidPublicKey});
    // The all-zero point gives an all-zero secret, which the library refuses as a failed agreement.
    const auto zero = sharedSecret(*own, QByteArray(32, '\0'));
    ASSERT_FALSE(zero.ok());
    EXPECT_TRUE(std::holds_alternative<PlatformError>(zero.error()));

    const auto random = randomBytes(16);
    ASSERT_TRUE(random);
    EXPECT_EQ(random->size(), 16);
    EXPECT_NE(random, randomBytes(16));
    EXPECT_EQ(groupID(*randomBytes(32)).size(), 32);
}

TEST(SyncCrypto, OpeningFailuresKeepTheCounter)
{
    const QByteArray key(32, 'k');
    auto sender = cipher(key, key);
    const QByteArray one = sender->seal("one").value();
    const QByteArray two = sender->seal("two").value();

    auto receiver = cipher(key, key);
    EXPECT_EQ(receiver->open(QByteArray(15, 'x')).error(), CryptoError::malformedCiphertext);
    EXPECT_EQ(receiver->recvSeq(), 0u);
    // A packet out of turn fails, and so does the genuine one after it: the counter did not move.
    EXPECT_EQ(receiver->open(two).error(), CryptoError::authenticationFailed);
    QByteArray altered = one;
    altered[0] = char(altered[0] ^ 1);
    EXPECT_EQ(receiver->open(altered).error(), CryptoError::authenticationFailed);
    EXPECT_EQ(receiver->recvSeq(), 0u);
    EXPECT_EQ(receiver->open(one).toOptional(), QByteArray("one"));

    // The first packet arrives altered: the stream is out of step, and the next genuine packet fails.
    auto strict = cipher(key, key);
    EXPECT_FALSE(strict->open(altered).ok());
    EXPECT_EQ(strict->open(two).error(), CryptoError::authenticationFailed);
}

TEST(SyncCrypto, CountersStopBeforeTheirLastValue)
{
    const QByteArray key(32, 'k');
    const std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    auto sender = cipher(key, key);
    auto receiver = cipher(key, key);
    sender->setSequencesForTesting(last - 1, 0);
    receiver->setSequencesForTesting(0, last - 1);
    const auto sealed = sender->seal("end");
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(sender->sendSeq(), last);
    EXPECT_EQ(sender->seal("more").error(), Failure{CryptoError::sequenceOverflow});
    EXPECT_EQ(sender->sendSeq(), last);
    EXPECT_EQ(receiver->open(sealed.value()).toOptional(), QByteArray("end"));
    EXPECT_EQ(receiver->open(sealed.value()).error(), CryptoError::sequenceOverflow);
}

TEST(SyncCrypto, ConstantTimeEquals)
{
    EXPECT_TRUE(constantTimeEquals(QByteArray(), QByteArray()));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
}

TEST(SyncCrypto, InviteCodesDecodeEveryAcceptedForm)
{
    const QByteArray key = counting(0, 32);
    const QString url = QStringLiteral("vosksync://join?k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
    // A key whose Base64 holds both alphabets' special characters.
    const QByteArray odd = QByteArray::fromHex("fbfffe") + QByteArray(29, '\0');
    const QString oddURL = QString::fromLatin1(odd.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString oddStandard = QString::fromLatin1(odd.toBase64());
    ASSERT_TRUE(oddURL.contains(QLatin1Char('-')) || oddURL.contains(QLatin1Char('_')));

    const std::vector<std::pair<QString, std::optional<VoskSyncCrypto::InviteCode>>> cases{
        {url, InviteCode(key, std::nullopt)},
        {QStringLiteral("VoskSync://JOIN?k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"), InviteCode(key, std::nullopt)},
        {url + QStringLiteral("="), InviteCode(key, std::nullopt)},
        {QStringLiteral("  \n") + url + QStringLiteral("\r\n "), InviteCode(key, std::nullopt)},
        {url + QStringLiteral("&p=10.0.0.2:37219"), InviteCode(key, QStringLiteral("10.0.0.2:37219"))},
        {url + QStringLiteral("&p=%20%20"), InviteCode(key, std::nullopt)},
        {oddURL, InviteCode(odd, std::nullopt)},
        {oddStandard, InviteCode(odd, std::nullopt)},
        {QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"), InviteCode(key, std::nullopt)},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("vosksync://join?k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8A"), std::nullopt},  // 1 mod 4
        {QString::fromLatin1(counting(0, 31).toBase64()), std::nullopt},
        {QString::fromLatin1(counting(0, 33).toBase64()), std::nullopt},
        {QStringLiteral("https://join?k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"), std::nullopt},
        {QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdH!8"), std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(decodeInviteCode(text), expected) << text.toStdString();
}

TEST(SyncCrypto, InviteHintsRoundTrip)
{
    const QByteArray key = counting(100, 32);
    EXPECT_FALSE(encodeInviteCode(key, QStringLiteral("   ")).contains(QStringLiteral("p=")));
    EXPECT_TRUE(encodeInviteCode(key, QStringLiteral(" 192.168.1.4:37219\n")).endsWith(QStringLiteral("&p=192.168.1.4:37219")));
    for (const QString& hint :
         {QStringLiteral("192.168.1.4:37219"), QStringLiteral("fe80::1%eth0"), QStringLiteral("[fe80::1%eth0]:37219"),
          QStringLiteral("host&x=y:1"), QStringLiteral("a+b %41")}) {
        const QString code = encodeInviteCode(key, hint);
        EXPECT_EQ(decodeInviteCode(code), InviteCode(key, hint)) << code.toStdString();
    }
}
