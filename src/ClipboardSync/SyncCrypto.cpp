#include "ClipboardSync/SyncCrypto.h"

#include "Base/Log.h"
#include "ClipboardSync/SyncLabels.h"

#include <QUrl>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/random.h>

namespace {

const unsigned char* cryptoBytes(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }

QByteArray labelBytes(std::string_view label) { return QByteArray(label.data(), qsizetype(label.size())); }

// The library's last error as text, for logs and PlatformError; never holds key material.
QString cryptoLibraryError(const char* step)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = {};
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step), code ? QString::fromLatin1(text) : QStringLiteral("failed"));
}

void counterBytes(std::uint64_t counter, unsigned char out[8])
{
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(counter & 0xff);
        counter >>= 8;
    }
}

// Standard Base64 of a key text in either alphabet, padded or not; none for anything else.
std::optional<QByteArray> decodeKeyText(const QString& text)
{
    QString key = text.trimmed();
    key.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    switch (key.size() % 4) {
    case 1: return std::nullopt;
    case 2: key += QStringLiteral("=="); break;
    case 3: key += QStringLiteral("="); break;
    default: break;
    }
    for (QChar c : key)
        if (c.unicode() > 0x7f) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

}  // namespace

void wipeSecret(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

// --- X25519KeyPair ---------------------------------------------------------------------------

std::optional<X25519KeyPair> X25519KeyPair::generate()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    if (context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1) {
        EVP_PKEY_CTX_free(context);
        return X25519KeyPair(key);
    }
    EVP_PKEY_CTX_free(context);
    Log::sync().error(QStringLiteral("无法生成 X25519 密钥对：%1").arg(cryptoLibraryError("X25519 keygen")));
    return std::nullopt;
}

std::optional<X25519KeyPair> X25519KeyPair::fromRawPrivateKey(const QByteArray& privateKey)
{
    if (privateKey.size() != 32) return std::nullopt;
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, cryptoBytes(privateKey), 32);
    if (!key) {
        ERR_clear_error();
        return std::nullopt;
    }
    return X25519KeyPair(key);
}

X25519KeyPair::X25519KeyPair(X25519KeyPair&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) { }

X25519KeyPair& X25519KeyPair::operator=(X25519KeyPair&& other) noexcept
{
    if (this != &other) {
        EVP_PKEY_free(m_key);
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

// The library keeps the private key in memory that it clears when the key is freed.
X25519KeyPair::~X25519KeyPair() { EVP_PKEY_free(m_key); }

QByteArray X25519KeyPair::rawPublicKey() const
{
    QByteArray out(32, '\0');
    size_t length = 32;
    if (!m_key || EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(out.data()), &length) != 1
        || length != 32) {
        ERR_clear_error();
        return {};
    }
    return out;
}

// --- VoskSyncCrypto ----------------------------------------------------------------------------

namespace VoskSyncCrypto {

SyncSessionKeys::~SyncSessionKeys()
{
    for (QByteArray* secret : {&transcript, &serverProof, &clientProof, &c2sKey, &s2cKey}) wipeSecret(*secret);
}

PairingSessionKeys::~PairingSessionKeys()
{
    for (QByteArray* secret : {&transcript, &c2sKey, &s2cKey}) wipeSecret(*secret);
}

InviteCode::~InviteCode() { wipeSecret(groupKey); }

std::optional<QByteArray> randomBytes(int count)
{
    if (count <= 0) return QByteArray();
    QByteArray out(count, Qt::Uninitialized);
    // The kernel's generator, which the library's own generator seeds from. Drawn directly, it
    // leaves the library's generator, its providers and its configuration unloaded until a
    // connection makes keys (a new identity is drawn at start, while sharing is off).
    qsizetype filled = 0;
    while (filled < out.size()) {
        const ssize_t got = ::getrandom(out.data() + filled, std::size_t(out.size() - filled), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const QString reason = QStringLiteral("getrandom: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            Log::sync().error(QStringLiteral("安全随机数生成失败，操作已中止：%1").arg(reason));
            return std::nullopt;
        }
        filled += got;
    }
    return out;
}

QString hexLower(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray sha256(const QByteArray& bytes)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(cryptoBytes(bytes), size_t(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

QByteArray hmacSHA256(const QByteArray& key, const QByteArray& message)
{
    QByteArray mac(32, Qt::Uninitialized);
    unsigned int length = 32;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), cryptoBytes(message), size_t(message.size()),
              reinterpret_cast<unsigned char*>(mac.data()), &length)) {
        ERR_clear_error();
        return {};
    }
    return mac;
}

QByteArray hkdfSHA256(const QByteArray& inputKeyMaterial, const QByteArray& salt, const QByteArray& info, int length)
{
    QByteArray out(length, Qt::Uninitialized);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    size_t outLength = size_t(length);
    const bool ok = context && EVP_PKEY_derive_init(context) == 1 && EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) == 1
                    && EVP_PKEY_CTX_set1_hkdf_salt(context, cryptoBytes(salt), int(salt.size())) == 1
                    && EVP_PKEY_CTX_set1_hkdf_key(context, cryptoBytes(inputKeyMaterial), int(inputKeyMaterial.size())) == 1
                    && EVP_PKEY_CTX_add1_hkdf_info(context, cryptoBytes(info), int(info.size())) == 1
                    && EVP_PKEY_derive(context, reinterpret_cast<unsigned char*>(out.data()), &outLength) == 1
                    && outLength == size_t(length);
    EVP_PKEY_CTX_free(context);
    if (!ok) {
        ERR_clear_error();
        wipeSecret(out);
        return {};
    }
    return out;
}

SyncExpected<QByteArray, PlatformError> aes256GCMSeal(const QByteArray& key, const QByteArray& nonce,
                                                      const QByteArray& associatedData, const QByteArray& plaintext)
{
    if (key.size() != 32 || nonce.size() != 12) return PlatformError{QStringLiteral("AES-256-GCM: key or nonce size")};
    QByteArray out(plaintext.size() + 16, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    int finalLength = 0;
    const bool ok = context && EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, cryptoBytes(key), cryptoBytes(nonce)) == 1
                    && (associatedData.isEmpty()
                        || EVP_EncryptUpdate(context, nullptr, &length, cryptoBytes(associatedData), int(associatedData.size()))
                               == 1)
                    && EVP_EncryptUpdate(context, o, &length, cryptoBytes(plaintext), int(plaintext.size())) == 1
                    && EVP_EncryptFinal_ex(context, o + length, &finalLength) == 1
                    && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, o + plaintext.size()) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) return PlatformError{cryptoLibraryError("AES-256-GCM")};
    return out;
}

QString groupID(const QByteArray& groupKey) { return hexLower(sha256(labelBytes(SyncLabels::groupID) + groupKey).left(16)); }

SyncExpected<QByteArray, Failure> sharedSecret(const X25519KeyPair& privateKey, const QByteArray& peerPublicKeyData)
{
    if (peerPublicKeyData.size() != 32) return Failure{CryptoError::invalidPublicKey};
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, cryptoBytes(peerPublicKeyData), 32);
    if (!peer) {
        ERR_clear_error();
        return Failure{CryptoError::invalidPublicKey};
    }
    QByteArray secret(32, Qt::Uninitialized);
    size_t length = 32;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(privateKey.key(), nullptr);
    // The library refuses an all-zero result (a peer key of small order) as a failed derivation.
    const bool ok = context && EVP_PKEY_derive_init(context) == 1 && EVP_PKEY_derive_set_peer(context, peer) == 1
                    && EVP_PKEY_derive(context, reinterpret_cast<unsigned char*>(secret.data()), &length) == 1 && length == 32;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(peer);
    if (!ok) {
        wipeSecret(secret);
        return Failure{PlatformError{cryptoLibraryError("X25519 key agreement")}};
    }
    return secret;
}

QByteArray deriveTranscript(HandshakeMode mode, const QByteArray& clientNonce, const QByteArray& serverNonce,
                            const QByteArray& clientEphPub, const QByteArray& serverEphPub, const QString& clientDeviceID,
                            const QString& serverDeviceID)
{
    const QByteArray clientID = clientDeviceID.toUtf8();
    const QByteArray serverID = serverDeviceID.toUtf8();
    QByteArray input;
    input.reserve(qsizetype(SyncLabels::transcript.size()) + 4 + clientNonce.size() + serverNonce.size() + clientEphPub.size()
                  + serverEphPub.size() + clientID.size() + 1 + serverID.size());
    input.append(labelBytes(SyncLabels::transcript));
    input.append(handshakeModeText(mode).toLatin1());
    input.append(clientNonce).append(serverNonce).append(clientEphPub).append(serverEphPub);
    input.append(clientID).append('\0').append(serverID);
    return sha256(input);
}

SyncExpected<SyncSessionKeys, CryptoError> deriveSyncSession(HandshakeMode mode, const QByteArray& groupKey,
                                                             const QByteArray& clientNonce, const QByteArray& serverNonce,
                                                             const QByteArray& clientEphPub, const QByteArray& serverEphPub,
                                                             const QString& clientDeviceID, const QString& serverDeviceID,
                                                             const QByteArray& sharedSecret)
{
    if (groupKey.size() != 32 || sharedSecret.size() != 32) return CryptoError::invalidKeyLength;
    SyncSessionKeys keys;
    keys.transcript = deriveTranscript(mode, clientNonce, serverNonce, clientEphPub, serverEphPub, clientDeviceID,
                                       serverDeviceID);
    keys.serverProof = hmacSHA256(groupKey, labelBytes(SyncLabels::serverProof) + keys.transcript);
    keys.clientProof = hmacSHA256(groupKey, labelBytes(SyncLabels::clientProof) + keys.transcript);
    QByteArray material = sharedSecret + groupKey;
    keys.c2sKey = hkdfSHA256(material, keys.transcript, labelBytes(SyncLabels::syncClientToServer), 32);
    keys.s2cKey = hkdfSHA256(material, keys.transcript, labelBytes(SyncLabels::syncServerToClient), 32);
    wipeSecret(material);
    return keys;
}

QString pairingCode(const QByteArray& transcript)
{
    if (transcript.size() < 4) return {};
    const auto* p = cryptoBytes(transcript);
    const std::uint32_t value = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    return QStringLiteral("%1").arg(value % 1'000'000u, 6, 10, QLatin1Char('0'));
}

SyncExpected<PairingSessionKeys, CryptoError> derivePairingSession(const QByteArray& clientNonce, const QByteArray& serverNonce,
                                                                   const QByteArray& clientEphPub, const QByteArray& serverEphPub,
                                                                   const QString& clientDeviceID, const QString& serverDeviceID,
                                                                   const QByteArray& sharedSecret)
{
    if (sharedSecret.size() != 32) return CryptoError::invalidKeyLength;
    PairingSessionKeys keys;
    keys.transcript = deriveTranscript(HandshakeMode::pair, clientNonce, serverNonce, clientEphPub, serverEphPub, clientDeviceID,
                                       serverDeviceID);
    keys.code = pairingCode(keys.transcript);
    keys.c2sKey = hkdfSHA256(sharedSecret, keys.transcript, labelBytes(SyncLabels::pairingClientToServer), 32);
    keys.s2cKey = hkdfSHA256(sharedSecret, keys.transcript, labelBytes(SyncLabels::pairingServerToClient), 32);
    return keys;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    if (a.isEmpty()) return true;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString encodeInviteCode(const QByteArray& groupKey, const std::optional<QString>& peerHint)
{
    const QString keyText = QString::fromLatin1(
        groupKey.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString fallback = QStringLiteral("vosksync://join?k=") + keyText;
    const QString hint = peerHint ? peerHint->trimmed() : QString();
    if (hint.isEmpty()) return fallback;
    // The hint is percent-encoded by hand (":" and the brackets of an IPv6 host stay readable), so
    // that a "%" or "&" in it comes back as itself.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("k"), keyText);
    query.addQueryItem(QStringLiteral("p"), QString::fromLatin1(QUrl::toPercentEncoding(hint, ":[]")));
    QUrl url;
    url.setScheme(QStringLiteral("vosksync"));
    url.setHost(QStringLiteral("join"));
    url.setQuery(query);
    if (!url.isValid()) return fallback;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<InviteCode> decodeInviteCode(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed);
    if (url.isValid() && url.scheme().toLower() == QStringLiteral("vosksync")) {
        const QUrlQuery query(url);
        std::optional<QString> key;
        std::optional<QString> hint;
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (name == QStringLiteral("k") && !key) key = value;
            if (name == QStringLiteral("p") && !hint) hint = value;
        }
        if (key && !key->isEmpty()) {
            std::optional<QByteArray> groupKey = decodeKeyText(*key);
            if (groupKey && groupKey->size() == 32) {
                std::optional<QString> peerHint;
                if (hint && !hint->trimmed().isEmpty()) peerHint = hint->trimmed();
                InviteCode code(std::move(*groupKey), std::move(peerHint));
                return code;
            }
            if (groupKey) wipeSecret(*groupKey);
        }
    }
    std::optional<QByteArray> bare = decodeKeyText(trimmed);
    if (!bare) return std::nullopt;
    if (bare->size() != 32) {
        wipeSecret(*bare);
        return std::nullopt;
    }
    return InviteCode(std::move(*bare), std::nullopt);
}

}  // namespace VoskSyncCrypto

// --- SyncCipher --------------------------------------------------------------------------------

using VoskSyncCrypto::CryptoError;

SyncExpected<std::shared_ptr<SyncCipher>, CryptoError> SyncCipher::create(const QByteArray& sendKey, const QByteArray& recvKey)
{
    if (sendKey.size() != keySize) return CryptoError::invalidKeyLength;
    if (recvKey.size() != keySize) return CryptoError::invalidKeyLength;
    std::shared_ptr<SyncCipher> cipher(new SyncCipher());
    std::memcpy(cipher->m_sendKey, sendKey.constData(), keySize);
    std::memcpy(cipher->m_recvKey, recvKey.constData(), keySize);
    return cipher;
}

SyncCipher::~SyncCipher()
{
    EVP_CIPHER_CTX_free(m_sealContext);  // clears the key schedule it holds
    EVP_CIPHER_CTX_free(m_openContext);
    OPENSSL_cleanse(m_sendKey, keySize);
    OPENSSL_cleanse(m_recvKey, keySize);
}

QByteArray SyncCipher::sendKey() const { return QByteArray(reinterpret_cast<const char*>(m_sendKey), keySize); }
QByteArray SyncCipher::recvKey() const { return QByteArray(reinterpret_cast<const char*>(m_recvKey), keySize); }

void SyncCipher::setSequencesForTesting(std::uint64_t sendSeq, std::uint64_t recvSeq)
{
    m_sendSeq = sendSeq;
    m_recvSeq = recvSeq;
}

SyncExpected<QByteArray, VoskSyncCrypto::Failure> SyncCipher::seal(const QByteArray& plaintext)
{
    using VoskSyncCrypto::Failure;
    using VoskSyncCrypto::PlatformError;
    if (m_sendSeq == std::numeric_limits<std::uint64_t>::max()) return Failure{CryptoError::sequenceOverflow};
    if (!m_sealContext) {
        m_sealContext = EVP_CIPHER_CTX_new();
        if (!m_sealContext || EVP_EncryptInit_ex(m_sealContext, EVP_aes_256_gcm(), nullptr, m_sendKey, nullptr) != 1) {
            EVP_CIPHER_CTX_free(m_sealContext);
            m_sealContext = nullptr;
            return Failure{PlatformError{cryptoLibraryError("AES-256-GCM init")}};
        }
    }
    unsigned char nonce[12] = {};
    counterBytes(m_sendSeq, nonce + 4);
    QByteArray out(plaintext.size() + tagSize, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int length = 0;
    int finalLength = 0;
    const bool ok = EVP_EncryptInit_ex(m_sealContext, nullptr, nullptr, nullptr, nonce) == 1
                    && EVP_EncryptUpdate(m_sealContext, nullptr, &length, nonce + 4, 8) == 1
                    && EVP_EncryptUpdate(m_sealContext, o, &length, cryptoBytes(plaintext), int(plaintext.size())) == 1
                    && EVP_EncryptFinal_ex(m_sealContext, o + length, &finalLength) == 1
                    && EVP_CIPHER_CTX_ctrl(m_sealContext, EVP_CTRL_GCM_GET_TAG, tagSize, o + plaintext.size()) == 1;
    if (!ok) return Failure{PlatformError{cryptoLibraryError("AES-256-GCM seal")}};
    ++m_sendSeq;
    return out;
}

SyncExpected<QByteArray, CryptoError> SyncCipher::open(const QByteArray& sealed)
{
    if (m_recvSeq == std::numeric_limits<std::uint64_t>::max()) return CryptoError::sequenceOverflow;
    if (sealed.size() < tagSize) return CryptoError::malformedCiphertext;
    if (!m_openContext) {
        m_openContext = EVP_CIPHER_CTX_new();
        if (!m_openContext || EVP_DecryptInit_ex(m_openContext, EVP_aes_256_gcm(), nullptr, m_recvKey, nullptr) != 1) {
            EVP_CIPHER_CTX_free(m_openContext);
            m_openContext = nullptr;
            ERR_clear_error();
            return CryptoError::authenticationFailed;
        }
    }
    unsigned char nonce[12] = {};
    counterBytes(m_recvSeq, nonce + 4);
    const int cipherLength = int(sealed.size()) - tagSize;
    QByteArray out(cipherLength, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    unsigned char tag[tagSize];
    std::memcpy(tag, sealed.constData() + cipherLength, tagSize);
    int length = 0;
    int finalLength = 0;
    const bool ok = EVP_DecryptInit_ex(m_openContext, nullptr, nullptr, nullptr, nonce) == 1
                    && EVP_DecryptUpdate(m_openContext, nullptr, &length, nonce + 4, 8) == 1
                    && EVP_DecryptUpdate(m_openContext, o, &length, cryptoBytes(sealed), cipherLength) == 1
                    && EVP_CIPHER_CTX_ctrl(m_openContext, EVP_CTRL_GCM_SET_TAG, tagSize, tag) == 1
                    && EVP_DecryptFinal_ex(m_openContext, o + length, &finalLength) == 1;
    if (!ok) {
        ERR_clear_error();
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return CryptoError::authenticationFailed;
    }
    ++m_recvSeq;
    return out;
}
