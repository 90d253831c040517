// Base64 (RFC 4648): strict decoding of the standard alphabet, encoding with
// the standard and the URL-safe alphabets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlx {

// Standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);
// URL-safe alphabet ("-" and "_"), no padding.
std::string base64url_encode_nopad(std::string_view bytes);
// Standard alphabet; the length must be a multiple of 4, padding is required,
// "=" only at the end, no stray bits in the last symbol, no other character
// (white space and line breaks included). Nothing when the text breaks a rule.
std::optional<std::string> base64_decode_strict(std::string_view text);
// URL-safe alphabet without padding ("=" refused), no stray bits in the last
// symbol, no other character. Nothing when the text breaks a rule.
std::optional<std::string> base64url_decode_nopad(std::string_view text);

}  // namespace vlx
