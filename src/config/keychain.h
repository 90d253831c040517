// The operating system's credential store (the Secret Service on Linux):
// one secret per account under the service "vellix-cli".
//
// The only module that talks to libsecret; nothing of it runs before one of
// these functions is called. Every failure is CliError::Keyring, which
// carries the hint to use the file store instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx::keychain {

inline constexpr std::string_view kService = "vellix-cli";

// The account's secret, or none when the store holds no entry for it.
Result<std::optional<std::string>> load_secret(std::string_view account);
// Saves the secret in one step, replacing the account's entry if there is one.
Status store_secret(std::string_view account, std::string_view secret);
// Removes the account's entry; an account without one is not an error.
Status delete_secret(std::string_view account);

}  // namespace vlx::keychain
