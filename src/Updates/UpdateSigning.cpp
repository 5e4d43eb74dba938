#include "Updates/UpdateSigning.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A file mapped read-only for as long as it lives; an empty file maps to no bytes.
class MappedPackage {
public:
    explicit MappedPackage(const QString& path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) return;
        struct stat info { };
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
        m_size = std::size_t(info.st_size);
        if (m_size == 0) {
            m_ok = true;
            return;
        }
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (data == MAP_FAILED) return;
        m_data = data;
        m_ok = true;
    }
    ~MappedPackage()
    {
        if (m_data) ::munmap(m_data, m_size);
        if (m_fd >= 0) ::close(m_fd);
    }
    MappedPackage(const MappedPackage&) = delete;
    MappedPackage& operator=(const MappedPackage&) = delete;

    bool ok() const { return m_ok; }
    const unsigned char* data() const { return static_cast<const unsigned char*>(m_data); }
    std::size_t size() const { return m_size; }

private:
    int m_fd = -1;
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

}  // namespace

namespace UpdateSigning {

Status verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != publicKeySize) return Status::noKey;
    if (signature.size() != signatureSize) return Status::noSignature;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                         std::size_t(publicKey.size())));
    if (!key) return Status::noKey;
    const MappedPackage package(path);
    if (!package.ok()) return Status::unreadable;
    MdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return Status::verifierFailed;
    static const unsigned char nothing = 0;
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                        std::size_t(signature.size()), package.size() ? package.data() : &nothing,
                                        package.size());
    return result == 1 ? Status::accepted : Status::badSignature;
}

std::optional<KeyPair> generateKeyPair()
{
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &raw) == 1;
    EVP_PKEY_CTX_free(context);
    if (!made) return std::nullopt;
    Pkey key(raw);
    KeyPair pair;
    std::size_t length = publicKeySize;
    pair.publicKey.resize(publicKeySize);
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pair.publicKey.data()), &length) != 1
        || length != std::size_t(publicKeySize))
        return std::nullopt;
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return std::nullopt;
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &text);
    pair.privateKeyPem = QByteArray(text, int(size));
    return pair;
}

std::optional<QByteArray> signFile(const QString& path, const QByteArray& privateKeyPem)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    if (!bio) return std::nullopt;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return std::nullopt;
    const MappedPackage package(path);
    if (!package.ok()) return std::nullopt;
    MdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
    QByteArray signature(signatureSize, '\0');
    std::size_t length = signatureSize;
    static const unsigned char nothing = 0;
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       package.size() ? package.data() : &nothing, package.size())
            != 1
        || length != std::size_t(signatureSize))
        return std::nullopt;
    return signature;
}

}  // namespace UpdateSigning
