/*
 * Takes a compact JWT apart, checks its signature through OpenSSL, and splits form bodies into
 * decoded pairs. decode_jwt comes first and keeps the signed text beside the parsed JSON;
 * verify_jwt then works from that struct and a PEM key. Neither looks at claims such as expiry or
 * audience.
 */
#include "support/jwt_check.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <vector>

#include "json/json.h"
#include "util/url.h"

namespace vlx::test {

std::optional<std::string> base64url_decode(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '-') digit = 62;
        else if (c == '_') digit = 63;
        else return std::nullopt;
        // Each character adds 6 bits and a byte leaves once 8 are waiting: "TWE" (19, 22, 4) gives
        // "Ma" with 2 bits left over. Bits already used shift out at the top of the unsigned
        // value.
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    // Leftover bits are dropped unchecked, so a single character decodes to an empty string.
    return out;
}

std::optional<DecodedJwt> decode_jwt(std::string_view jwt) {
    auto first = jwt.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = jwt.find('.', first + 1);
    // Exactly two dots are accepted.
    if (second == std::string_view::npos || jwt.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    auto header = base64url_decode(jwt.substr(0, first));
    auto claims = base64url_decode(jwt.substr(first + 1, second - first - 1));
    auto signature = base64url_decode(jwt.substr(second + 1));
    if (!header || !claims || !signature) return std::nullopt;
    auto header_value = vlx::json::parse_value(*header);
    auto claims_value = vlx::json::parse_value(*claims);
    if (!header_value || !claims_value) return std::nullopt;
    DecodedJwt out;
    out.header = *header_value;
    out.claims = *claims_value;
    out.header_text = *header;
    out.claims_text = *claims;
    // Cut from the token as received, because the signature covers these exact characters and
    // encoding the JSON again could change them.
    out.signing_input = std::string(jwt.substr(0, second));
    out.signature = *signature;
    return out;
}

std::string verify_jwt(const DecodedJwt& jwt, const std::string& public_key_pem) {
    BIO* bio = BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr) return "cannot read the public key";

    std::string alg = jwt.header.value("alg", "");
    std::string signature = jwt.signature;
    std::string error;
    if (alg == "ES256") {
        // A JWT carries r and s as 32 raw bytes each, while OpenSSL verifies a DER structure, so
        // the signature is rebuilt below.
        if (signature.size() != 64) error = "ES256 signature of " + std::to_string(signature.size()) + " bytes";
        if (error.empty()) {
            auto* raw = reinterpret_cast<const unsigned char*>(signature.data());
            ECDSA_SIG* sig = ECDSA_SIG_new();
            // The signature object takes ownership of both numbers and frees them with itself.
            ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
            unsigned char* der = nullptr;
            // With a null pointer passed in, OpenSSL allocates the DER buffer, which must be
            // released with OPENSSL_free.
            int length = i2d_ECDSA_SIG(sig, &der);
            signature.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
            OPENSSL_free(der);
            ECDSA_SIG_free(sig);
        }
    } else if (alg == "RS256") {
        // An RSA signature is as long as the modulus: 256 bytes for a 2048-bit key.
        if (signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key))) error = "RS256 signature length";
    } else {
        error = "unexpected alg " + alg;
    }
    if (error.empty()) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(jwt.signing_input.data()),
                                   jwt.signing_input.size()) == 1;
        EVP_MD_CTX_free(ctx);
        if (!ok) error = "signature does not verify";
    }
    EVP_PKEY_free(key);
    return error;
}

std::vector<std::pair<std::string, std::string>> parse_form(std::string_view body) {
    auto decode = [](std::string_view text) {
        std::string plus(text);
        for (char& c : plus) {
            // Done before percent-decoding, so that a plus sent as %2B stays a plus.
            if (c == '+') c = ' ';
        }
        return vlx::percent_decode(plus);
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!body.empty()) {
        auto amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        auto eq = pair.find('=');
        // A pair without '=' gets an empty value, and "a&&b" yields an empty pair in the middle,
        // but a trailing '&' adds nothing.
        pairs.emplace_back(decode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return pairs;
}

}  // namespace vlx::test
