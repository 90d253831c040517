#include "config/token_store.h"

#include "config/global_config.h"
#include "config/keychain.h"
#include "util/env.h"

namespace vlx {

namespace {
constexpr std::string_view kAuthFile = "auth.json";
}  // namespace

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
    if (auto choice = env_text("VELLIX_KEYRING")) return *choice == "0";
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    return config.keyring == false;
}

Result<std::optional<std::string>> load_token(std::string_view workspace_id) {
    VLX_TRY_ASSIGN(bool file_store, use_file_auth_store());
    if (!file_store) return keychain::load_secret(workspace_id);
    VLX_TRY_ASSIGN(auto file, AuthFile::load());
    auto found = file.tokens.find(std::string(workspace_id));
    if (found == file.tokens.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
}

Status store_token(std::string_view workspace_id, std::string_view token) {
    VLX_TRY_ASSIGN(bool file_store, use_file_auth_store());
    if (!file_store) return keychain::store_secret(workspace_id, token);
    VLX_TRY_ASSIGN(auto file, AuthFile::load());
    file.tokens[std::string(workspace_id)] = std::string(token);
    return file.save();
}

Status delete_token(std::string_view workspace_id) {
    VLX_TRY_ASSIGN(bool file_store, use_file_auth_store());
    if (!file_store) return keychain::delete_secret(workspace_id);
    VLX_TRY_ASSIGN(auto file, AuthFile::load());
    file.tokens.erase(std::string(workspace_id));
    return file.save();
}

}  // namespace vlx
