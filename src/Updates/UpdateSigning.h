#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Detached Ed25519 signatures over a whole update package. The maker signs the package file's exact
// bytes; the program checks the 64-byte signature against the raw 32-byte public key its own
// bundle carries. Signing is here for tests and tools only: the program holds no private key.
namespace UpdateSigning {

inline constexpr int publicKeySize = 32;
inline constexpr int signatureSize = 64;

// Why a check failed; the numbers appear in the log line of a refused package.
enum class Status {
    accepted = 0,
    noKey = 1,  // the running bundle carries no key, or not a 32-byte one
    noSignature = 2,  // no signature file beside the package, or not 64 bytes
    unreadable = 3,  // the package cannot be opened or mapped
    badSignature = 4,  // the signature does not verify
    verifierFailed = 5,  // the verifier could not be set up
    outwardLink = 6,  // the staged tree has an absolute link or one leading out of the bundle
    setIdBit = 7,  // the staged tree has a set-user-ID or set-group-ID file
    specialFile = 8,  // the staged tree has a device, pipe or socket
    unreadableTree = 9,  // the staged tree cannot be walked
};

// Verifies `signature` over the whole file at `path` (mapped read-only) with the raw public key.
Status verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

// A new key pair: the private key in PEM (PKCS#8) and the raw 32-byte public key.
struct KeyPair {
    QByteArray privateKeyPem;
    QByteArray publicKey;
};
std::optional<KeyPair> generateKeyPair();
// The signature of the whole file at `path` with a PEM private key.
std::optional<QByteArray> signFile(const QString& path, const QByteArray& privateKeyPem);

}  // namespace UpdateSigning
