#include "commands/tokens/signing.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/file_read.h"
#include "util/openssl_library.h"
#include "util/random.h"
#include "util/shared_library.h"

namespace vlx::tokens {

namespace {

// Every OpenSSL call goes through the library loaded on first use.
const openssl::Crypto& lib() { return openssl::crypto(); }

constexpr std::string_view kReadHint = "Pass the PEM private key you made with `openssl genpkey`.";
constexpr std::string_view kUnsupportedHint = "Use an EC key on the P-256 curve or an RSA key of at least 2,048 bits.";
constexpr std::string_view kSignFailed = "Failed to sign the client assertion";

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { lib().EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

bool is_key_label(std::string_view label) {
    return label == "RSA PRIVATE KEY" || label == "EC PRIVATE KEY" || label == "PRIVATE KEY";
}

std::string_view strip_line_end(std::string_view line) { return trim_ascii_end(line, " \t\r"); }

// "-----BEGIN <label>-----" or "-----END <label>-----".
std::optional<std::string_view> boundary_label(std::string_view line, std::string_view word) {
    std::string prefix = "-----" + std::string(word) + " ";
    if (!line.starts_with(prefix) || !line.ends_with("-----") || line.size() < prefix.size() + 5) return std::nullopt;
    return line.substr(prefix.size(), line.size() - prefix.size() - 5);
}

// --- DER -------------------------------------------------------------------

using Bytes = std::span<const std::uint8_t>;

struct Tlv {
    std::uint8_t tag = 0;
    Bytes content;
};

// One element with a definite length: short form, or long form with one or
// two length bytes. Advances `in` past it.
std::optional<Tlv> read_tlv(Bytes& in) {
    if (in.size() < 2) return std::nullopt;
    Tlv tlv;
    tlv.tag = in[0];
    std::size_t length = 0;
    std::size_t header = 0;
    if (in[1] < 0x80) {
        length = in[1];
        header = 2;
    } else if (in[1] == 0x81 && in.size() >= 3) {
        length = in[2];
        header = 3;
    } else if (in[1] == 0x82 && in.size() >= 4) {
        length = (std::size_t{in[2]} << 8) | in[3];
        header = 4;
    } else {
        return std::nullopt;
    }
    if (in.size() - header < length) return std::nullopt;
    tlv.content = in.subspan(header, length);
    in = in.subspan(header + length);
    return tlv;
}

// SEQUENCE { INTEGER, SEQUENCE, OCTET STRING, ... }: the OCTET STRING's content.
std::optional<Bytes> pkcs8_inner_key(Bytes der) {
    auto outer = read_tlv(der);
    if (!outer || outer->tag != 0x30) return std::nullopt;
    Bytes in = outer->content;
    auto version = read_tlv(in);
    if (!version || version->tag != 0x02) return std::nullopt;
    auto algorithm = read_tlv(in);
    if (!algorithm || algorithm->tag != 0x30) return std::nullopt;
    auto key = read_tlv(in);
    if (!key || key->tag != 0x04) return std::nullopt;
    return key->content;
}

Bytes as_bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// --- Keys ------------------------------------------------------------------

std::optional<SigningKey> p256_key_pair(Bytes private_key, Bytes public_key) {
    if (private_key.size() != 32 || public_key.size() != 65 || public_key[0] != 0x04) return std::nullopt;
    BIGNUM* scalar = lib().BN_bin2bn(private_key.data(), static_cast<int>(private_key.size()), nullptr);
    OSSL_PARAM_BLD* builder = lib().OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    EVP_PKEY* raw = nullptr;
    bool built = scalar != nullptr && builder != nullptr &&
                 lib().OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
                 lib().OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, scalar) == 1 &&
                 lib().OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, public_key.data(),
                                                        public_key.size()) == 1 &&
                 (params = lib().OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
                 (ctx = lib().EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)) != nullptr &&
                 lib().EVP_PKEY_fromdata_init(ctx) == 1 &&
                 lib().EVP_PKEY_fromdata(ctx, &raw, EVP_PKEY_KEYPAIR, params) == 1;
    lib().EVP_PKEY_CTX_free(ctx);
    lib().OSSL_PARAM_free(params);
    lib().OSSL_PARAM_BLD_free(builder);
    lib().BN_clear_free(scalar);
    PkeyPtr key(raw);
    if (!built || !key) return std::nullopt;

    // The public key must be a point of the curve and belong to the private key.
    EVP_PKEY_CTX* check = lib().EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    bool valid = check != nullptr && lib().EVP_PKEY_check(check) == 1;
    lib().EVP_PKEY_CTX_free(check);
    if (!valid) return std::nullopt;
    return SigningKey(SigningKey::Kind::Ec, key.release());
}

// An RSA key of 2,048 to 4,096 bits, public exponent at least 65537, whose
// parts agree.
std::optional<SigningKey> checked_rsa_key(PkeyPtr key) {
    if (!key || lib().EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return std::nullopt;
    int bits = lib().EVP_PKEY_get_bits(key.get());
    if (bits < 2048 || bits > 4096) return std::nullopt;
    BIGNUM* exponent = nullptr;
    if (lib().EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &exponent) != 1) return std::nullopt;
    BIGNUM* minimum = lib().BN_new();
    bool exponent_ok =
        minimum != nullptr && lib().BN_set_word(minimum, 65537) == 1 && lib().BN_cmp(exponent, minimum) >= 0;
    lib().BN_free(minimum);
    lib().BN_free(exponent);
    if (!exponent_ok) return std::nullopt;
    EVP_PKEY_CTX* check = lib().EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    bool consistent = check != nullptr && lib().EVP_PKEY_pairwise_check(check) == 1;
    lib().EVP_PKEY_CTX_free(check);
    if (!consistent) return std::nullopt;
    return SigningKey(SigningKey::Kind::Rsa, key.release());
}

std::optional<SigningKey> pkcs1_rsa_key(Bytes der) {
    const unsigned char* p = der.data();
    PkeyPtr key(lib().d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
    if (!key || p != der.data() + der.size()) return std::nullopt;
    return checked_rsa_key(std::move(key));
}

std::optional<SigningKey> pkcs8_rsa_key(Bytes der) {
    const unsigned char* p = der.data();
    PKCS8_PRIV_KEY_INFO* info = lib().d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    if (info == nullptr) return std::nullopt;
    bool whole = p == der.data() + der.size();
    PkeyPtr key(whole ? lib().EVP_PKCS82PKEY(info) : nullptr);
    lib().PKCS8_PRIV_KEY_INFO_free(info);
    return checked_rsa_key(std::move(key));
}

std::optional<SigningKey> key_of_section(const PemSection& section) {
    if (!lib().loaded) return std::nullopt;
    Bytes der = as_bytes(section.der);
    if (section.label == "RSA PRIVATE KEY") return pkcs1_rsa_key(der);
    if (section.label == "EC PRIVATE KEY") return parse_sec1_ec_key(der);
    // PKCS#8: the EC form wraps a SEC 1 structure, whatever algorithm the
    // wrapper names; failing that, an RSA key.
    if (auto inner = pkcs8_inner_key(der)) {
        if (auto key = parse_sec1_ec_key(*inner)) return key;
    }
    return pkcs8_rsa_key(der);
}

std::string encode_json(const nlohmann::json& value) { return json::write_value(value, json::Layout::Compact); }

}  // namespace

// ---------------------------------------------------------------------------

ValueOrMessage<std::vector<PemSection>> read_pem_sections(std::string_view text) {
    using R = ValueOrMessage<std::vector<PemSection>>;
    std::vector<PemSection> sections;
    bool skipped_encrypted = false;
    std::size_t pos = 0;
    auto next_line = [&]() -> std::optional<std::string_view> {
        if (pos >= text.size()) return std::nullopt;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        return strip_line_end(line);
    };
    while (auto line = next_line()) {
        auto label = boundary_label(*line, "BEGIN");
        if (!label) continue;
        PemSection section;
        section.label = std::string(*label);
        std::string body;
        bool ended = false;
        while (auto inner = next_line()) {
            if (auto end = boundary_label(*inner, "END")) {
                if (*end != *label) {
                    return R::failure("the PEM section \"" + section.label + "\" ends with \"" + std::string(*end) +
                                      "\"");
                }
                ended = true;
                break;
            }
            if (inner->find(':') != std::string_view::npos) {
                section.has_headers = true;
                continue;
            }
            for (char c : *inner) {
                if (c != ' ' && c != '\t') body += c;
            }
        }
        if (!ended) return R::failure("the PEM section \"" + section.label + "\" has no end line");
        auto der = base64_decode_strict(body);
        if (!der) return R::failure("the PEM section \"" + section.label + "\" is not valid Base64");
        section.der = std::move(*der);
        bool is_key = is_key_label(section.label) && !section.has_headers;
        if (section.label == "ENCRYPTED PRIVATE KEY" || (is_key_label(section.label) && section.has_headers)) {
            skipped_encrypted = true;
        }
        sections.push_back(std::move(section));
        if (is_key) return sections;
    }
    if (skipped_encrypted) return R::failure("no unencrypted private key found; decrypt the key first");
    return R::failure("no private key found");
}

SigningKey::SigningKey(Kind kind, evp_pkey_st* key) : kind_(kind), key_(key) {}
SigningKey::~SigningKey() {
    if (key_ != nullptr) lib().EVP_PKEY_free(key_);
}
SigningKey::SigningKey(SigningKey&& other) noexcept : kind_(other.kind_), key_(other.key_) { other.key_ = nullptr; }
SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
    if (this != &other) {
        if (key_ != nullptr) lib().EVP_PKEY_free(key_);
        kind_ = other.kind_;
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

std::string_view SigningKey::algorithm() const { return kind_ == Kind::Ec ? "ES256" : "RS256"; }

std::optional<std::string> SigningKey::sign(std::string_view input) const {
    if (!lib().loaded || key_ == nullptr) return std::nullopt;
    EVP_MD_CTX* ctx = lib().EVP_MD_CTX_new();
    if (ctx == nullptr) return std::nullopt;
    std::string signature;
    std::size_t length = 0;
    bool ok = lib().EVP_DigestSignInit(ctx, nullptr, lib().EVP_sha256(), nullptr, key_) == 1 &&
              lib().EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                                   input.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = lib().EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                  reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
        signature.resize(length);
    }
    lib().EVP_MD_CTX_free(ctx);
    if (!ok) return std::nullopt;
    if (kind_ == Kind::Rsa) {
        if (signature.size() != static_cast<std::size_t>((lib().EVP_PKEY_get_bits(key_) + 7) / 8)) return std::nullopt;
        return signature;
    }

    // ECDSA gives a DER SEQUENCE { r, s }; the JWT form is r || s, 32 bytes each.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(signature.data());
    ECDSA_SIG* sig = lib().d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(signature.size()));
    if (sig == nullptr) return std::nullopt;
    std::string fixed(64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(fixed.data());
    bool converted = lib().BN_bn2binpad(lib().ECDSA_SIG_get0_r(sig), out, 32) == 32 &&
                     lib().BN_bn2binpad(lib().ECDSA_SIG_get0_s(sig), out + 32, 32) == 32;
    lib().ECDSA_SIG_free(sig);
    if (!converted) return std::nullopt;
    return fixed;
}

std::optional<SigningKey> parse_sec1_ec_key(std::span<const std::uint8_t> der) {
    if (!lib().loaded) return std::nullopt;
    Bytes in = der;
    auto outer = read_tlv(in);
    if (!outer || outer->tag != 0x30 || !in.empty()) return std::nullopt;
    Bytes body = outer->content;
    auto version = read_tlv(body);
    if (!version || version->tag != 0x02) return std::nullopt;
    auto private_key = read_tlv(body);
    if (!private_key || private_key->tag != 0x04) return std::nullopt;
    std::optional<Bytes> public_key;
    while (!body.empty()) {
        auto element = read_tlv(body);
        if (!element) return std::nullopt;
        if (element->tag != 0xA1) continue;
        Bytes inner = element->content;
        auto bits = read_tlv(inner);
        if (!bits || bits->tag != 0x03 || bits->content.empty() || bits->content[0] != 0) return std::nullopt;
        public_key = bits->content.subspan(1);
        break;
    }
    if (!public_key) return std::nullopt;
    return p256_key_pair(private_key->content, *public_key);
}

Result<SigningKey> load_signing_key(const std::filesystem::path& path) {
    std::string shown = display_path(path);
    auto reader_error = [&](std::string text) {
        return CliError::other("Failed to read a private key from " + shown + ": " + text, std::string(kReadHint));
    };

    std::string text;
    if (int err = read_file_bytes(path, text); err != 0) return reader_error(os_error_cause(err)->text);

    auto sections = read_pem_sections(text);
    if (!sections) return reader_error(sections.message());
    const PemSection& section = sections.value().back();
    // The library is the program's, not the user's: its failure is the signing step's.
    if (!lib().loaded) return CliError::io(std::string(kSignFailed), load_failure_cause("libcrypto", lib().error));
    if (auto key = key_of_section(section)) return std::move(*key);
    return CliError::other(shown + " isn't a supported private key.", std::string(kUnsupportedHint));
}

Result<std::string> sign_client_assertion(const SigningKey& key, std::string_view client_id,
                                          const std::optional<std::string>& key_id, std::string_view audience) {
    nlohmann::json header = nlohmann::json::object();
    header["alg"] = std::string(key.algorithm());
    header["typ"] = "JWT";
    if (key_id && !key_id->empty()) header["kid"] = *key_id;

    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::uint64_t iat = now.count() > 0 ? static_cast<std::uint64_t>(now.count()) : 0;

    // The token's ID must be unpredictable: without the kernel's generator there is no token.
    unsigned char random[16];
    if (fill_random(random) != 0) return CliError::other(std::string(kSignFailed) + ".");

    nlohmann::json claims = nlohmann::json::object();
    claims["aud"] = std::string(audience);
    claims["exp"] = iat + 60;
    claims["iat"] = iat;
    claims["iss"] = std::string(client_id);
    claims["jti"] = base64url_encode_nopad(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
    claims["sub"] = std::string(client_id);

    std::string input = base64url_encode_nopad(encode_json(header)) + "." + base64url_encode_nopad(encode_json(claims));
    auto signature = key.sign(input);
    if (!signature) return CliError::other(std::string(kSignFailed) + ".");
    return input + "." + base64url_encode_nopad(*signature);
}

}  // namespace vlx::tokens
