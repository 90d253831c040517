#include "config/keychain.h"

#include <libsecret/secret.h>

#include "util/utf8.h"

namespace vlx::keychain {

namespace {

// Items are found by their attributes alone, whatever schema name they were
// saved under.
const SecretSchema kSchema = {
    "com.vellix.cli.Token",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The store's attributes are NUL-terminated UTF-8 texts.
bool is_store_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && is_valid_utf8(text);
}

// The account's attributes, or the error that no entry can be made for it.
Result<std::string> entry_account(std::string_view account) {
    if (!is_store_text(account)) {
        return CliError::keyring("Failed to create keychain entry",
                                 make_cause("the account name is not valid UTF-8 text without NUL characters"));
    }
    return std::string(account);
}

CliError keyring_error(const char* message, GError* error) {
    CausePtr cause = make_cause(error != nullptr && error->message != nullptr ? error->message : "unknown error");
    if (error != nullptr) g_error_free(error);
    return CliError::keyring(message, std::move(cause));
}

}  // namespace

Result<std::optional<std::string>> load_secret(std::string_view account_name) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", kService.data(), "account",
                                                account.c_str(), nullptr);
    if (error != nullptr) {
        if (secret != nullptr) secret_password_free(secret);
        return keyring_error("Failed to fetch token from keychain", error);
    }
    if (secret == nullptr) return std::optional<std::string>();
    std::optional<std::string> value(std::in_place, secret);
    secret_password_free(secret);
    return value;
}

Status store_secret(std::string_view account_name, std::string_view secret) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    if (!is_store_text(secret)) {
        return CliError::keyring("Failed to store token in keychain",
                                 make_cause("the token is not valid UTF-8 text without NUL characters"));
    }
    const std::string label = "Vellix CLI token for workspace " + account;
    const std::string value(secret);
    GError* error = nullptr;
    // The store replaces an item with the same attributes, so the old token
    // stays in place until the new one is saved.
    gboolean stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                 nullptr, &error, "service", kService.data(), "account",
                                                 account.c_str(), nullptr);
    if (!stored || error != nullptr) return keyring_error("Failed to store token in keychain", error);
    return {};
}

Status delete_secret(std::string_view account_name) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    GError* error = nullptr;
    // FALSE without an error: there was nothing to delete.
    (void)secret_password_clear_sync(&kSchema, nullptr, &error, "service", kService.data(), "account",
                                     account.c_str(), nullptr);
    if (error != nullptr) return keyring_error("Failed to delete token from keychain", error);
    return {};
}

}  // namespace vlx::keychain
