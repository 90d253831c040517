/*
 * Makes a certificate authority with OpenSSL and lets it sign server certificates. The constructor
 * does all the work once: it creates the CA, writes it as a file and as a hashed directory entry,
 * then issues three server pairs, one of them from a second CA. Afterwards the object is only
 * read, and its temporary directory goes when the process ends normally.
 */
#include "support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

#include "support/temp_home.h"

namespace vlx::test {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("test CA: " + what); }

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key new_key() {
    Key k(EVP_EC_gen("P-256"));
    if (!k) fail("key generation");
    return k;
}

// `ctx` names the issuer and subject from which values such as "hash" are computed. X509_add_ext
// stores a copy, so the extension made here is still ours to free.
void add_ext(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value);
    if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) fail("extension " + std::string(value));
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `common_name`, signed by `issuer`/`issuer_key` (self-signed
// when `issuer` is null). `san` is a subjectAltName value for a server certificate; a CA has none.
Cert make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key, const char* san) {
    Cert cert(X509_new());
    X509* c = cert.get();
    // Versions count from 0, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // A first byte of 0xff becomes 0x7f. DER puts a zero byte before a positive integer whose top
    // bit is set, so this keeps the serial within 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
    BN_free(bn);
    // Valid from a day ago until 30 days ahead, so a clock that is a few hours behind still
    // accepts it.
    X509_gmtime_adj(X509_getm_notBefore(c), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 30L * 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vlx tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    // The name is copied, so for a self-signed certificate the subject must be complete by now.
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    // The public key must be set before the extensions: "hash" is computed from it. "keyid:always"
    // needs the identifier of the issuer, which is why the CA branch adds one.
    X509V3_set_ctx(&ctx, issuer ? issuer : c, c, nullptr, nullptr, 0);
    if (san == nullptr) {
        add_ext(c, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(c, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(c, &ctx, NID_subject_key_identifier, "hash");
    } else {
        add_ext(c, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(c, &ctx, NID_key_usage, "critical,digitalSignature");
        add_ext(c, &ctx, NID_ext_key_usage, "serverAuth");
        add_ext(c, &ctx, NID_subject_alt_name, san);
        add_ext(c, &ctx, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers everything set above.
    if (X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256()) == 0) fail("signing");
    return cert;
}

// Lets `write` fill a memory BIO and returns the bytes. `data` points into the BIO, so the string
// is copied out before the BIO is freed.
template <typename Write>
std::string to_pem(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!write(bio)) fail("PEM encoding");
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string cert_pem(X509* c) {
    return to_pem([&](BIO* b) { return PEM_write_bio_X509(b, c) == 1; });
}
std::string key_pem(EVP_PKEY* k) {
    return to_pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr) == 1; });
}

}  // namespace

struct TestCa::Dir {
    TempDir dir;
};

const TestCa& TestCa::get() {
    // The language runs this initialisation once even when several threads arrive together; the
    // others wait for it.
    static const TestCa ca;
    return ca;
}

// Defaulted here, not in the header, because unique_ptr can delete a Dir only where that type is
// complete.
TestCa::~TestCa() = default;

TestCa::TestCa() : dir_(std::make_unique<Dir>()) {
    const auto& root = dir_->dir.path();
    auto ca_key = new_key();
    auto ca = make_cert(ca_key.get(), "vlx test CA", nullptr, nullptr, nullptr);
    ca_pem_ = cert_pem(ca.get());
    ca_file_ = root / "ca.pem";
    write_file(ca_file_, ca_pem_);

    ca_dir_ = root / "certs";
    std::filesystem::create_directory(ca_dir_);
    char hash_name[32];
    // OpenSSL finds a CA in a directory by its subject hash, as eight hex digits and a counter:
    // 0x1a2b3c gives "001a2b3c.0".
    std::snprintf(hash_name, sizeof hash_name, "%08lx.0", X509_subject_name_hash(ca.get()));
    std::filesystem::create_symlink(ca_file_, ca_dir_ / hash_name);

    // `stem` serves as both common name and file name: "server" gives server.pem and
    // server-key.pem.
    auto issue = [&](const std::string& stem, X509* issuer, EVP_PKEY* issuer_key, const char* san) {
        auto key = new_key();
        auto cert = make_cert(key.get(), stem, issuer, issuer_key, san);
        CertFiles files{root / (stem + ".pem"), root / (stem + "-key.pem")};
        write_file(files.cert, cert_pem(cert.get()));
        write_file(files.key, key_pem(key.get()));
        return files;
    };
    const char* local = "DNS:localhost,IP:127.0.0.1";
    trusted_ = issue("server", ca.get(), ca_key.get(), local);
    // Signed by the same CA, so the chain verifies and only the host name check can fail.
    wrong_name_ = issue("wrong-name", ca.get(), ca_key.get(), "DNS:wrong-name.invalid");

    auto other_key = new_key();
    auto other = make_cert(other_key.get(), "vlx untrusted test CA", nullptr, nullptr, nullptr);
    // Carries the same host names as the trusted certificate, so only its issuer makes a client
    // refuse it.
    untrusted_ = issue("untrusted", other.get(), other_key.get(), local);
}

const CertFiles& TestCa::server(Tls which) const {
    switch (which) {
        case Tls::trusted: return trusted_;
        case Tls::wrong_name: return wrong_name_;
        case Tls::untrusted: return untrusted_;
        case Tls::none: break;
    }
    throw std::logic_error("TestCa::server: no certificate for plain HTTP");
}

}  // namespace vlx::test
