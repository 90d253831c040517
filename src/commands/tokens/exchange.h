// The pieces of `vlx tokens rotate`: option checks, the current token, the
// errors of a failed exchange, and how the new token is printed or saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/environment.h"
#include "error.h"
#include "output.h"
#include "records/tokens.h"

namespace vlx::tokens {

// The hint of a failed exchange or save: nothing was changed on either side.
inline constexpr std::string_view TOKEN_RETRY_HINT = "Your current token still works. Retry with the same token.";

// The text of an option with an environment fallback when present and not
// empty, else the Usage error "Missing <option>." with the hint
// "Pass <option>, or set <variable>.".
Result<std::string> required_option_value(const std::optional<std::string>& value, std::string_view option,
                                          std::string_view variable);
Result<std::filesystem::path> required_option_path(const std::optional<std::filesystem::path>& value,
                                                   std::string_view option, std::string_view variable);

// The current token: the token file's content trimmed, or VELLIX_API_TOKEN as
// it is.
Result<std::string> read_current_token(const std::optional<std::filesystem::path>& token_file);

// The public API base URL without trailing "/", then "/v1/oauth/token".
std::string token_endpoint_url(Environment environment);

// The error of a refused exchange: Auth for invalid_client, else Api with the
// status (and the retry hint from 500 on).
CliError token_exchange_error(std::uint16_t status, const OauthErrorBody& body);

// "The new token doesn't expire." or "The new token expires in <n> days."
// (whole days, rounded to the nearest, a half day up).
std::string describe_token_expiry(const std::optional<std::uint64_t>& expires_in);

// The new token on standard output: "TOKEN  <token>", the token alone, or
// {"expires_in", "token"}.
Status print_rotated_token(OutputMode mode, const ExchangedToken& result);

// Replaces the token file with the new token (no line end), keeping the
// file's mode, unless the file no longer holds `current_token`.
Status save_rotated_token(const std::filesystem::path& path, std::string_view current_token,
                          std::string_view new_token);

CliError token_save_error(const std::filesystem::path& path, std::string_view cause);

}  // namespace vlx::tokens
