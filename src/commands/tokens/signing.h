// Signing keys of a connection and the client assertion signed with them: a
// JWT (ES256 with a P-256 key, RS256 with an RSA key of 2,048 to 4,096 bits)
// that proves the caller holds the connection's private key.
//
// The cryptographic library is loaded on first use (util/openssl_library.h):
// nothing of it runs before a key is loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/value_or_message.h"

struct evp_pkey_st;

namespace vlx::tokens {

// One section of a PEM file.
struct PemSection {
    std::string label;
    std::string der;
    bool has_headers = false;  // "Proc-Type:" and the like: an encrypted legacy key
};

// The sections of a PEM text, in order, up to and including the first one
// labelled "RSA PRIVATE KEY", "EC PRIVATE KEY" or "PRIVATE KEY" without
// headers; fails with a reader error text (a malformed section, no key).
ValueOrMessage<std::vector<PemSection>> read_pem_sections(std::string_view text);

class SigningKey {
public:
    enum class Kind { Ec, Rsa };

    SigningKey(Kind kind, evp_pkey_st* key);
    ~SigningKey();
    SigningKey(SigningKey&&) noexcept;
    SigningKey& operator=(SigningKey&&) noexcept;
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    Kind kind() const { return kind_; }
    // "ES256" or "RS256".
    std::string_view algorithm() const;
    evp_pkey_st* key() const { return key_; }
    // Signs `input` with SHA-256: 64 bytes r || s for ES256, as many bytes as
    // the modulus for RS256. Nothing on failure.
    std::optional<std::string> sign(std::string_view input) const;

private:
    Kind kind_;
    evp_pkey_st* key_;
};

// Reads the first private key of a PEM file: PKCS#1 ("RSA PRIVATE KEY"),
// SEC 1 ("EC PRIVATE KEY") or PKCS#8 ("PRIVATE KEY"), P-256 or RSA of 2,048
// to 4,096 bits with a public exponent of at least 65537. Encrypted keys count
// as no key.
Result<SigningKey> load_signing_key(const std::filesystem::path& path);

// The P-256 key pair of a SEC 1 ECPrivateKey; the public key must be there
// and must match the private key. Nothing otherwise.
std::optional<SigningKey> parse_sec1_ec_key(std::span<const std::uint8_t> der);

// The compact JWT: header {alg, kid (when not empty), typ}, claims {aud, exp =
// iat + 60, iat, iss, jti (16 random bytes), sub}, both with sorted keys.
Result<std::string> sign_client_assertion(const SigningKey& key, std::string_view client_id,
                                          const std::optional<std::string>& key_id, std::string_view audience);

}  // namespace vlx::tokens
