// The functions of the cryptography library (OpenSSL 3's libcrypto) that the program calls, as
// forwarders to the library loaded at the first call (Base/LazyLibrary.h): sharing and updates
// call them, and a program at rest maps no part of the library. Each definition is checked against
// the library's own declaration.
#include "Base/LazyLibrary.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstddef>

namespace {
constexpr const char* cryptoLibrary = "libcrypto.so.3";
}  // namespace

#define TOVRANE_FORWARD_CRYPTO(result, name, parameters, arguments)                                                              \
    extern "C" result name parameters { return LazyLibrary::forwarded<&::name>(cryptoLibrary, #name) arguments; }

TOVRANE_FORWARD_CRYPTO(long, BIO_ctrl, (BIO * bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
TOVRANE_FORWARD_CRYPTO(int, BIO_free, (BIO * a), (a))
TOVRANE_FORWARD_CRYPTO(BIO*, BIO_new, (const BIO_METHOD* type), (type))
TOVRANE_FORWARD_CRYPTO(BIO*, BIO_new_mem_buf, (const void* buf, int len), (buf, len))
TOVRANE_FORWARD_CRYPTO(const BIO_METHOD*, BIO_s_mem, (void), ())
TOVRANE_FORWARD_CRYPTO(int, CRYPTO_memcmp, (const void* in_a, const void* in_b, size_t len), (in_a, in_b, len))
TOVRANE_FORWARD_CRYPTO(void, ERR_clear_error, (void), ())
TOVRANE_FORWARD_CRYPTO(void, ERR_error_string_n, (unsigned long e, char* buf, size_t len), (e, buf, len))
TOVRANE_FORWARD_CRYPTO(unsigned long, ERR_get_error, (void), ())
TOVRANE_FORWARD_CRYPTO(int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * ctx, int type, int arg, void* ptr), (ctx, type, arg, ptr))
TOVRANE_FORWARD_CRYPTO(void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * c), (c))
TOVRANE_FORWARD_CRYPTO(EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
TOVRANE_FORWARD_CRYPTO(int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* outm, int* outl), (ctx, outm, outl))
TOVRANE_FORWARD_CRYPTO(int, EVP_DecryptInit_ex,
                       (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
TOVRANE_FORWARD_CRYPTO(int, EVP_DecryptUpdate,
                       (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                       (ctx, out, outl, in, inl))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s), (ctx, md, s))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestSign,
                       (EVP_MD_CTX * ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs, size_t tbslen),
                       (ctx, sigret, siglen, tbs, tbslen))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestSignInit,
                       (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                       (ctx, pctx, type, e, pkey))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt), (ctx, d, cnt))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestVerify,
                       (EVP_MD_CTX * ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs, size_t tbslen),
                       (ctx, sigret, siglen, tbs, tbslen))
TOVRANE_FORWARD_CRYPTO(int, EVP_DigestVerifyInit,
                       (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                       (ctx, pctx, type, e, pkey))
TOVRANE_FORWARD_CRYPTO(int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl), (ctx, out, outl))
TOVRANE_FORWARD_CRYPTO(int, EVP_EncryptInit_ex,
                       (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
TOVRANE_FORWARD_CRYPTO(int, EVP_EncryptUpdate,
                       (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                       (ctx, out, outl, in, inl))
TOVRANE_FORWARD_CRYPTO(void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
TOVRANE_FORWARD_CRYPTO(EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_CTX_add1_hkdf_info, (EVP_PKEY_CTX * ctx, const unsigned char* info, int infolen),
                       (ctx, info, infolen))
TOVRANE_FORWARD_CRYPTO(void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX * ctx), (ctx))
TOVRANE_FORWARD_CRYPTO(EVP_PKEY_CTX*, EVP_PKEY_CTX_new, (EVP_PKEY * pkey, ENGINE* e), (pkey, e))
TOVRANE_FORWARD_CRYPTO(EVP_PKEY_CTX*, EVP_PKEY_CTX_new_id, (int id, ENGINE* e), (id, e))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_CTX_set1_hkdf_key, (EVP_PKEY_CTX * ctx, const unsigned char* key, int keylen),
                       (ctx, key, keylen))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_CTX_set1_hkdf_salt, (EVP_PKEY_CTX * ctx, const unsigned char* salt, int saltlen),
                       (ctx, salt, saltlen))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_CTX_set_hkdf_md, (EVP_PKEY_CTX * ctx, const EVP_MD* md), (ctx, md))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_derive, (EVP_PKEY_CTX * ctx, unsigned char* key, size_t* keylen), (ctx, key, keylen))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_derive_init, (EVP_PKEY_CTX * ctx), (ctx))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_derive_set_peer, (EVP_PKEY_CTX * ctx, EVP_PKEY* peer), (ctx, peer))
TOVRANE_FORWARD_CRYPTO(void, EVP_PKEY_free, (EVP_PKEY * pkey), (pkey))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_get_raw_public_key, (const EVP_PKEY* pkey, unsigned char* pub, size_t* len),
                       (pkey, pub, len))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_keygen, (EVP_PKEY_CTX * ctx, EVP_PKEY** ppkey), (ctx, ppkey))
TOVRANE_FORWARD_CRYPTO(int, EVP_PKEY_keygen_init, (EVP_PKEY_CTX * ctx), (ctx))
TOVRANE_FORWARD_CRYPTO(EVP_PKEY*, EVP_PKEY_new_raw_private_key, (int type, ENGINE* e, const unsigned char* priv, size_t len),
                       (type, e, priv, len))
TOVRANE_FORWARD_CRYPTO(EVP_PKEY*, EVP_PKEY_new_raw_public_key, (int type, ENGINE* e, const unsigned char* pub, size_t len),
                       (type, e, pub, len))
TOVRANE_FORWARD_CRYPTO(const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
TOVRANE_FORWARD_CRYPTO(const EVP_MD*, EVP_sha256, (void), ())
TOVRANE_FORWARD_CRYPTO(unsigned char*, HMAC,
                       (const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len,
                        unsigned char* md, unsigned int* md_len),
                       (evp_md, key, key_len, data, data_len, md, md_len))
TOVRANE_FORWARD_CRYPTO(void, OPENSSL_cleanse, (void* ptr, size_t len), (ptr, len))
TOVRANE_FORWARD_CRYPTO(EVP_PKEY*, PEM_read_bio_PrivateKey, (BIO * out, EVP_PKEY** x, pem_password_cb* cb, void* u),
                       (out, x, cb, u))
TOVRANE_FORWARD_CRYPTO(int, PEM_write_bio_PrivateKey,
                       (BIO * out, const EVP_PKEY* x, const EVP_CIPHER* enc, const unsigned char* kstr, int klen,
                        pem_password_cb* cb, void* u),
                       (out, x, enc, kstr, klen, cb, u))
TOVRANE_FORWARD_CRYPTO(unsigned char*, SHA256, (const unsigned char* d, size_t n, unsigned char* md), (d, n, md))

#undef TOVRANE_FORWARD_CRYPTO
