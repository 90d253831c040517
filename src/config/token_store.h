// Saved API tokens, one per workspace ID: in the operating system's
// credential store (the default) or in auth.json in the configuration
// directory (VELLIX_KEYRING=0, or `keyring: false` in config.json). Also the
// one check every token passes where it enters the program.
//
// Tokens are opaque here and never shown or logged. auth.json is private to
// its owner (0600) from the moment it is created; every write replaces it
// atomically, holding the configuration files' lock from the read on.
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

// A bearer token is non-empty visible ASCII (bytes 0x21 to 0x7E) of at most TOKEN_LIMIT bytes
// (util/header_limits.h: what a request can carry). Any other is refused, before it is stored,
// printed or sent, with the Auth error "The token in <source> is empty.", "The token in <source>
// is longer than <TOKEN_LIMIT> bytes." or "The token in <source> holds characters that are not
// visible ASCII." and `hint`. The token itself is never shown.
Status check_token(std::string_view token, std::string_view source, std::string_view hint);

// VELLIX_API_TOKEN when it is set (present, valid UTF-8, not empty: an empty one is unset), checked
// as a token.
Result<std::optional<std::string>> env_api_token();

// The workspace's saved token, or none. An empty saved token holds no credential and counts as
// none (the workspace is not signed in); any other saved token that fails `check_token` is an
// error.
Result<std::optional<std::string>> load_token(std::string_view workspace_id);
// Saves the token, replacing the workspace's earlier one.
Status store_token(std::string_view workspace_id, std::string_view token);
// Removes the workspace's token; one without a token is not an error.
Status delete_token(std::string_view workspace_id);

}  // namespace vlx
