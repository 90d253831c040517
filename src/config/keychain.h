// The operating system's credential store (the Secret Service on Linux):
// one secret per account under the service "vellix-cli".
//
// The only module that talks to libsecret; nothing of it runs before one of
// these functions is called. Every failure is CliError::Keyring, which
// carries the hint to use the file store instead; a locked keychain's carries
// the hint to unlock it.
//
// A locked keychain is neither "no token" nor a deleted one: an account item
// that is locked is unlocked where the store offers to (its unlock prompt),
// and one that stays locked fails the operation, naming the keychain, before
// anything is changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx::keychain {

inline constexpr std::string_view kService = "vellix-cli";

// An account's items are all the items with the service and the account as
// attributes, whatever schema name (or none) and further attributes they have.

// The account's secret, or none when the store holds no item for it (locked or not). Of several
// items (one another tool saved beside this program's), the one saved under this
// program's schema wins, then the one changed last.
Result<std::optional<std::string>> load_secret(std::string_view account);
// Saves the secret as a new item, then removes every other item of the account:
// exactly one is left, holding the new secret. Until the new item is saved the
// old one stays in place.
Status store_secret(std::string_view account, std::string_view secret);
// Removes the account's items; an account without one is not an error, one with a
// locked item is.
Status delete_secret(std::string_view account);

}  // namespace vlx::keychain
