// Checks of a compact JWT for tests: its parts decoded, and its signature
// verified with OpenSSL against a PEM public key (ES256 or RS256).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vlx::test {

struct DecodedJwt {
    nlohmann::json header;
    nlohmann::json claims;
    std::string header_text;
    std::string claims_text;
    std::string signing_input;  // the first two parts joined by "."
    std::string signature;      // raw bytes
};

// Base64url without padding; nothing on a bad character or padding.
std::optional<std::string> base64url_decode(std::string_view text);

std::optional<DecodedJwt> decode_jwt(std::string_view jwt);

// Verifies the signature by the header's alg with the public key in
// `public_key_pem`; an error text on failure, empty on success.
std::string verify_jwt(const DecodedJwt& jwt, const std::string& public_key_pem);

// application/x-www-form-urlencoded pairs, decoded, in order.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view body);

}  // namespace vlx::test
