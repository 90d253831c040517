/*
 * Loads, saves and deletes one API token per workspace, either in the keychain or in auth.json.
 * Each of these operations first asks use_file_auth_store and then works with that store alone, so
 * a token saved in one is not found after switching to the other. Tokens are checked on their way
 * out, whether they come from a store or from VELLIX_API_TOKEN.
 */
#include "config/token_store.h"

#include "config/global_config.h"
#include "config/keychain.h"
#include "util/ascii.h"
#include "util/env.h"
#include "util/header_limits.h"

namespace vlx {

namespace {
constexpr std::string_view kAuthFile = "auth.json";
constexpr std::string_view kSavedTokenHint = "Run `vlx logout`, then `vlx login` to save a new token.";
}  // namespace

// The first test that fails words the error; a token of exactly TOKEN_LIMIT bytes passes. The
// message names the source and leaves out the token itself, so it can be printed without revealing
// it.
Status check_token(std::string_view token, std::string_view source, std::string_view hint) {
    std::string fault;
    if (token.empty()) {
        fault = " is empty.";
    } else if (token.size() > TOKEN_LIMIT) {
        fault = " is longer than " + std::to_string(TOKEN_LIMIT) + " bytes.";
    } else if (!is_visible_ascii(token)) {
        fault = " holds characters that are not visible ASCII.";
    } else {
        return {};
    }
    return CliError::auth("The token in " + std::string(source) + fault, std::string(hint));
}

// An unset variable gives an empty optional, which lets callers go on to the saved token. A
// malformed one is an error, so it is not silently passed over for a saved token.
Result<std::optional<std::string>> env_api_token() {
    std::optional<std::string> token = env_setting("VELLIX_API_TOKEN");
    if (token) {
        VLX_TRY(check_token(*token, "VELLIX_API_TOKEN",
                            "Set VELLIX_API_TOKEN to the token alone, without spaces or line breaks."));
    }
    return token;
}

Result<AuthFile> AuthFile::load() {
    VLX_TRY_ASSIGN(auto tokens, load_config_file(kAuthFile, std::map<std::string, std::string>{}));
    return AuthFile{std::move(tokens)};
}

Status AuthFile::save() const {
    // The atomic replacement creates its new file with mode 0600, so the
    // tokens are never readable by others, not even for a moment.
    return save_config_file(kAuthFile, kAuthFile, tokens);
}

Result<bool> use_file_auth_store() {
    // Once set, the variable decides alone and config.json is not read: "0" selects the file, and
    // a value such as "1" or "false" selects the keychain.
    if (auto choice = env_text("VELLIX_KEYRING")) return *choice == "0";
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    return config.keyring == false;
}

Result<std::optional<std::string>> load_token(std::string_view workspace_id) {
    VLX_TRY_ASSIGN(bool file_store, use_file_auth_store());
    std::optional<std::string> token;
    if (!file_store) {
        VLX_TRY_ASSIGN(token, keychain::load_secret(workspace_id));
    } else {
        VLX_TRY_ASSIGN(auto file, AuthFile::load());
        auto found = file.tokens.find(std::string(workspace_id));
        if (found != file.tokens.end()) token = std::move(found->second);
    }
    // Nothing this program stores is empty; an empty entry left by anything else is no sign-in.
    if (token && token->empty()) token.reset();
    if (token) {
        // Gives, for example, "auth.json for workspace ws1", so the error tells which entry is
        // bad.
        std::string source = (file_store ? "auth.json" : "the keychain") + std::string(" for workspace ");
        VLX_TRY(check_token(*token, source + std::string(workspace_id), kSavedTokenHint));
    }
    return token;
}

Status store_token(std::string_view workspace_id, std::string_view token) {
    VLX_TRY_ASSIGN(bool file_store, use_file_auth_store());
    if (!file_store) return keychain::store_secret(workspace_id, token);
    // Taken before the load and held through the save, because the whole map is written back: two
    // logins at once could otherwise each save a map lacking the other's token.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto file, AuthFile::load());
    file.tokens[std::string(workspace_id)] = std::string(token);
    return file.save();
}

Status delete_token(std::string_view workspace_id) {
    VLX_TRY_ASSIGN(bool file_store, use_file_auth_store());
    if (!file_store) return keychain::delete_secret(workspace_id);
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto file, AuthFile::load());
    // Erasing an absent key does nothing, so a workspace without a token is no error; the file is
    // written back either way.
    file.tokens.erase(std::string(workspace_id));
    return file.save();
}

}  // namespace vlx
