#pragma once

#include "ClipboardSync/Protocol/HandshakeMode.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// Overwrites the bytes of a secret before they are released, unless another QByteArray still
// shares them (the last holder wipes them).
void wipeSecret(QByteArray& bytes);

// An X25519 key pair made for one handshake. The private key never leaves the object and is wiped
// with it.
class X25519KeyPair {
public:
    // A new random key pair; none when the random generator or the library fails (logged).
    static std::optional<X25519KeyPair> generate();
    // The pair of a known 32-byte private key (test vectors); none for any other length.
    static std::optional<X25519KeyPair> fromRawPrivateKey(const QByteArray& privateKey);

    X25519KeyPair(X25519KeyPair&& other) noexcept;
    X25519KeyPair& operator=(X25519KeyPair&& other) noexcept;
    X25519KeyPair(const X25519KeyPair&) = delete;
    X25519KeyPair& operator=(const X25519KeyPair&) = delete;
    ~X25519KeyPair();

    // The raw 32-byte public key, as the hello carries it.
    QByteArray rawPublicKey() const;
    EVP_PKEY* key() const { return m_key; }

private:
    explicit X25519KeyPair(EVP_PKEY* key) : m_key(key) { }
    EVP_PKEY* m_key = nullptr;
};

// Every cryptographic computation of the sharing protocol. Stateless; any thread.
namespace VoskSyncCrypto {

using HandshakeMode = ::HandshakeMode;

enum class CryptoError { invalidKeyLength, invalidPublicKey, sequenceOverflow, malformedCiphertext, authenticationFailed };

// A failure inside the cryptography library itself, with its technical text (never a secret).
struct PlatformError {
    QString text;
    bool operator==(const PlatformError&) const = default;
};

using Failure = std::variant<CryptoError, PlatformError>;

// One authenticated handshake (modes sync and file). Every field is 32 bytes; the record wipes them
// when it goes.
struct SyncSessionKeys {
    QByteArray transcript;
    QByteArray serverProof;
    QByteArray clientProof;
    QByteArray c2sKey;
    QByteArray s2cKey;

    SyncSessionKeys() = default;
    SyncSessionKeys(const SyncSessionKeys&) = default;
    SyncSessionKeys(SyncSessionKeys&&) = default;
    SyncSessionKeys& operator=(const SyncSessionKeys&) = default;
    SyncSessionKeys& operator=(SyncSessionKeys&&) = default;
    ~SyncSessionKeys();
    bool operator==(const SyncSessionKeys&) const = default;
};

// One pairing handshake: the six-digit code two people compare, and the keys.
struct PairingSessionKeys {
    QByteArray transcript;
    QString code;
    QByteArray c2sKey;
    QByteArray s2cKey;

    PairingSessionKeys() = default;
    PairingSessionKeys(const PairingSessionKeys&) = default;
    PairingSessionKeys(PairingSessionKeys&&) = default;
    PairingSessionKeys& operator=(const PairingSessionKeys&) = default;
    PairingSessionKeys& operator=(PairingSessionKeys&&) = default;
    ~PairingSessionKeys();
    bool operator==(const PairingSessionKeys&) const = default;
};

// What an invite code carries.
struct InviteCode {
    QByteArray groupKey;
    std::optional<QString> peerHint;

    InviteCode() = default;
    InviteCode(QByteArray key, std::optional<QString> hint) : groupKey(std::move(key)), peerHint(std::move(hint)) { }
    InviteCode(const InviteCode&) = default;
    InviteCode(InviteCode&&) = default;
    InviteCode& operator=(const InviteCode&) = default;
    InviteCode& operator=(InviteCode&&) = default;
    ~InviteCode();
    bool operator==(const InviteCode&) const = default;
};

// `count` bytes of the system's secure generator. None when the generator fails: that is logged and
// the operation that asked must end, never carry on with predictable bytes.
std::optional<QByteArray> randomBytes(int count);
QString hexLower(const QByteArray& bytes);

// The primitives, as the key schedule uses them.
QByteArray sha256(const QByteArray& bytes);
QByteArray hmacSHA256(const QByteArray& key, const QByteArray& message);
// HKDF-SHA256 (extract and expand); empty only when the library fails.
QByteArray hkdfSHA256(const QByteArray& inputKeyMaterial, const QByteArray& salt, const QByteArray& info, int length);
// AES-256-GCM of one message: ciphertext followed by the 16-byte tag.
SyncExpected<QByteArray, PlatformError> aes256GCMSeal(const QByteArray& key, const QByteArray& nonce,
                                                      const QByteArray& associatedData, const QByteArray& plaintext);

// The first 16 bytes of SHA-256 over the group-id label and the key, as 32 hexadecimal digits.
QString groupID(const QByteArray& groupKey);

// The raw X25519 output with the peer's raw public key: invalidPublicKey for a key that is not 32
// bytes or not usable; a failure of the agreement itself (an all-zero result included) is the
// library's error.
SyncExpected<QByteArray, Failure> sharedSecret(const X25519KeyPair& privateKey, const QByteArray& peerPublicKeyData);

QByteArray deriveTranscript(HandshakeMode mode, const QByteArray& clientNonce, const QByteArray& serverNonce,
                            const QByteArray& clientEphPub, const QByteArray& serverEphPub, const QString& clientDeviceID,
                            const QString& serverDeviceID);

SyncExpected<SyncSessionKeys, CryptoError> deriveSyncSession(HandshakeMode mode, const QByteArray& groupKey,
                                                             const QByteArray& clientNonce, const QByteArray& serverNonce,
                                                             const QByteArray& clientEphPub, const QByteArray& serverEphPub,
                                                             const QString& clientDeviceID, const QString& serverDeviceID,
                                                             const QByteArray& sharedSecret);

SyncExpected<PairingSessionKeys, CryptoError> derivePairingSession(const QByteArray& clientNonce, const QByteArray& serverNonce,
                                                                   const QByteArray& clientEphPub, const QByteArray& serverEphPub,
                                                                   const QString& clientDeviceID, const QString& serverDeviceID,
                                                                   const QByteArray& sharedSecret);

// The six-digit code of a transcript: its first four bytes, big-endian, modulo 1,000,000.
QString pairingCode(const QByteArray& transcript);

// Different lengths are unequal at once; equal lengths are compared in constant time.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

// "vosksync://join?k=<Base64url key>" and, for a non-blank hint, "&p=<hint>".
QString encodeInviteCode(const QByteArray& groupKey, const std::optional<QString>& peerHint);
// The invite URL (scheme in any case) or a bare key in Base64url or standard Base64, padded or not;
// none unless it gives exactly 32 bytes.
std::optional<InviteCode> decodeInviteCode(const QString& text);

}  // namespace VoskSyncCrypto

// The sealing state of one connection: AES-256-GCM with a 12-byte nonce of four zero bytes and the
// big-endian packet counter, the eight counter bytes as associated data and the 16-byte tag after
// the ciphertext. Counters advance only on success. Not synchronised: one queue uses it.
class SyncCipher {
public:
    // invalidKeyLength unless both keys are 32 bytes (the send key is checked first).
    static SyncExpected<std::shared_ptr<SyncCipher>, VoskSyncCrypto::CryptoError> create(const QByteArray& sendKey,
                                                                                         const QByteArray& recvKey);
    ~SyncCipher();
    SyncCipher(const SyncCipher&) = delete;
    SyncCipher& operator=(const SyncCipher&) = delete;

    QByteArray sendKey() const;
    QByteArray recvKey() const;
    std::uint64_t sendSeq() const { return m_sendSeq; }
    std::uint64_t recvSeq() const { return m_recvSeq; }

    // sequenceOverflow at 2^64-1, or the library's error.
    SyncExpected<QByteArray, VoskSyncCrypto::Failure> seal(const QByteArray& plaintext);
    // sequenceOverflow, malformedCiphertext (under 16 bytes) or authenticationFailed.
    SyncExpected<QByteArray, VoskSyncCrypto::CryptoError> open(const QByteArray& sealed);

    // Tests start the counters near their end.
    void setSequencesForTesting(std::uint64_t sendSeq, std::uint64_t recvSeq);

    static constexpr int keySize = 32;
    static constexpr int tagSize = 16;

private:
    SyncCipher() = default;
    unsigned char m_sendKey[keySize] = {};
    unsigned char m_recvKey[keySize] = {};
    std::uint64_t m_sendSeq = 0;
    std::uint64_t m_recvSeq = 0;
    // One context per direction, made on first use and reused for every packet.
    EVP_CIPHER_CTX* m_sealContext = nullptr;
    EVP_CIPHER_CTX* m_openContext = nullptr;
};
