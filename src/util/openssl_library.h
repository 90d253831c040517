// OpenSSL's libcrypto and libssl, loaded on first use (see util/shared_library.h):
// every call into them goes through `crypto()` or `ssl()`. Nothing of them is
// loaded by `--version`, help or completion.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace vlx::openssl {

// The functions of libcrypto this program calls, under their own names.
// clang-format off
#define VLX_CRYPTO_FUNCTIONS(X)         \
    X(CRYPTO_free)                      \
    X(ERR_clear_error)                  \
    X(BIO_new_mem_buf)                  \
    X(BIO_new_file)                     \
    X(BIO_free)                         \
    X(PEM_read_bio_X509)                \
    X(X509_free)                        \
    X(X509_get_X509_PUBKEY)             \
    X(X509_get_subject_name)            \
    X(i2d_X509)                         \
    X(i2d_X509_NAME)                    \
    X(i2d_X509_PUBKEY)                  \
    X(X509_STORE_new)                   \
    X(X509_STORE_add_cert)              \
    X(X509_STORE_up_ref)                \
    X(EVP_sha256)                       \
    X(EVP_MD_CTX_new)                   \
    X(EVP_MD_CTX_free)                  \
    X(EVP_DigestInit_ex)                \
    X(EVP_DigestUpdate)                 \
    X(EVP_DigestFinal_ex)               \
    X(EVP_DigestSignInit)               \
    X(EVP_DigestSign)                   \
    X(EVP_PKEY_free)                    \
    X(EVP_PKEY_get_base_id)             \
    X(EVP_PKEY_get_bits)                \
    X(EVP_PKEY_get_bn_param)            \
    X(EVP_PKEY_CTX_new_from_name)       \
    X(EVP_PKEY_CTX_new_from_pkey)       \
    X(EVP_PKEY_CTX_free)                \
    X(EVP_PKEY_fromdata_init)           \
    X(EVP_PKEY_fromdata)                \
    X(EVP_PKEY_check)                   \
    X(EVP_PKEY_pairwise_check)          \
    X(d2i_PrivateKey)                   \
    X(d2i_PKCS8_PRIV_KEY_INFO)          \
    X(EVP_PKCS82PKEY)                   \
    X(PKCS8_PRIV_KEY_INFO_free)         \
    X(OSSL_PARAM_BLD_new)               \
    X(OSSL_PARAM_BLD_free)              \
    X(OSSL_PARAM_BLD_push_utf8_string)  \
    X(OSSL_PARAM_BLD_push_BN)           \
    X(OSSL_PARAM_BLD_push_octet_string) \
    X(OSSL_PARAM_BLD_to_param)          \
    X(OSSL_PARAM_free)                  \
    X(BN_new)                           \
    X(BN_free)                          \
    X(BN_clear_free)                    \
    X(BN_bin2bn)                        \
    X(BN_bn2binpad)                     \
    X(BN_set_word)                      \
    X(BN_cmp)                           \
    X(d2i_ECDSA_SIG)                    \
    X(ECDSA_SIG_free)                   \
    X(ECDSA_SIG_get0_r)                 \
    X(ECDSA_SIG_get0_s)
// clang-format on

// The functions of libssl this program calls.
// clang-format off
#define VLX_SSL_FUNCTIONS(X)  \
    X(SSL_CTX_ctrl)           \
    X(SSL_CTX_set_cert_store)
// clang-format on

#define VLX_OPENSSL_FIELD(name) decltype(&::name) name = nullptr;

struct Crypto {
    // False when the library or one of the functions is missing; `error` says why
    // and every function pointer may be null.
    bool loaded = false;
    std::string error;
    VLX_CRYPTO_FUNCTIONS(VLX_OPENSSL_FIELD)

    // OPENSSL_free, a macro of CRYPTO_free.
    void free(void* p) const { CRYPTO_free(p, __FILE__, __LINE__); }
};

struct Ssl {
    bool loaded = false;
    std::string error;
    VLX_SSL_FUNCTIONS(VLX_OPENSSL_FIELD)
};

#undef VLX_OPENSSL_FIELD

// Loaded once, on the first call; kept for the rest of the process.
const Crypto& crypto();
const Ssl& ssl();

}  // namespace vlx::openssl
