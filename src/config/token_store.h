// Saved API tokens, one per workspace ID: in the operating system's
// credential store (the default) or in auth.json in the configuration
// directory (VELLIX_KEYRING=0, or `keyring: false` in config.json).
//
// Tokens are opaque here and never shown or logged. auth.json is private to
// its owner (0600) from the moment it is created; every write replaces it
// atomically.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// The content of auth.json: workspace ID to token.
struct AuthFile {
    std::map<std::string, std::string> tokens;

    // A missing file gives an empty map and creates nothing.
    static Result<AuthFile> load();
    // Creates the configuration directory and replaces the file atomically.
    Status save() const;
};

// Whether tokens live in auth.json: VELLIX_KEYRING (valid UTF-8) decides when
// present, exactly "0" meaning the file; otherwise `keyring` of config.json,
// false meaning the file. Fails only when config.json must be read and cannot.
Result<bool> use_file_auth_store();

// The workspace's saved token, or none.
Result<std::optional<std::string>> load_token(std::string_view workspace_id);
// Saves the token, replacing the workspace's earlier one.
Status store_token(std::string_view workspace_id, std::string_view token);
// Removes the workspace's token; one without a token is not an error.
Status delete_token(std::string_view workspace_id);

}  // namespace vlx
