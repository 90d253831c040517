#include "config/keychain.h"

// Types and constants only: the library itself is loaded on first use (below).
#include <libsecret/secret.h>

#include "util/shared_library.h"
#include "util/utf8.h"

namespace vlx::keychain {

namespace {

// libsecret and the GLib stack under it are loaded only when a command first
// needs the credential store: linking them would load and initialise a dozen
// libraries (and GLib's type system) in every start of the program, also for
// `--version`, help and shell completion.
constexpr const char* kLibrary = "libsecret-1.so.0";

struct SecretLibrary {
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) free_password = nullptr;
    decltype(&g_error_free) free_error = nullptr;
};

struct LoadedLibrary {
    SecretLibrary functions;
    std::string error;  // why it could not be loaded; empty when it was
};

LoadedLibrary load_library() {
    static SharedLibrary library(kLibrary);  // kept for the rest of the process
    LoadedLibrary loaded;
    SecretLibrary& f = loaded.functions;
    bool complete = library.bind("secret_password_lookup_sync", f.lookup);
    complete = library.bind("secret_password_store_sync", f.store) && complete;
    complete = library.bind("secret_password_clear_sync", f.clear) && complete;
    complete = library.bind("secret_password_free", f.free_password) && complete;
    // From GLib, found among the library's own dependencies.
    complete = library.bind("g_error_free", f.free_error) && complete;
    if (!complete) loaded.error = library.error();
    return loaded;
}

// The loaded functions, or the error `message` with the reason as its cause.
Result<const SecretLibrary*> secret_library(const char* message) {
    static const LoadedLibrary loaded = load_library();
    if (!loaded.error.empty()) return CliError::keyring(message, load_failure_cause("libsecret", loaded.error));
    return &loaded.functions;
}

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
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The store's attributes are NUL-terminated UTF-8 texts.
bool is_store_text(std::string_view text) { return text.find('\0') == std::string_view::npos && is_valid_utf8(text); }

// The account's attributes, or the error that no entry can be made for it.
Result<std::string> entry_account(std::string_view account) {
    if (!is_store_text(account)) {
        return CliError::keyring("Failed to create keychain entry",
                                 make_cause("the account name is not valid UTF-8 text without NUL characters"));
    }
    return std::string(account);
}

CliError keyring_error(const SecretLibrary& lib, const char* message, GError* error) {
    CausePtr cause = make_cause(error != nullptr && error->message != nullptr ? error->message : "unknown error");
    if (error != nullptr) lib.free_error(error);
    return CliError::keyring(message, std::move(cause));
}

}  // namespace

Result<std::optional<std::string>> load_secret(std::string_view account_name) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    VLX_TRY_ASSIGN(const SecretLibrary* lib, secret_library("Failed to fetch token from keychain"));
    GError* error = nullptr;
    gchar* secret =
        lib->lookup(&kSchema, nullptr, &error, "service", kService.data(), "account", account.c_str(), nullptr);
    if (error != nullptr) {
        if (secret != nullptr) lib->free_password(secret);
        return keyring_error(*lib, "Failed to fetch token from keychain", error);
    }
    if (secret == nullptr) return std::optional<std::string>();
    std::optional<std::string> value(std::in_place, secret);
    lib->free_password(secret);
    return value;
}

Status store_secret(std::string_view account_name, std::string_view secret) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    if (!is_store_text(secret)) {
        return CliError::keyring("Failed to store token in keychain",
                                 make_cause("the token is not valid UTF-8 text without NUL characters"));
    }
    VLX_TRY_ASSIGN(const SecretLibrary* lib, secret_library("Failed to store token in keychain"));
    const std::string label = "Vellix CLI token for workspace " + account;
    const std::string value(secret);
    GError* error = nullptr;
    // The store replaces an item with the same attributes, so the old token
    // stays in place until the new one is saved.
    gboolean stored = lib->store(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                                 "service", kService.data(), "account", account.c_str(), nullptr);
    if (!stored || error != nullptr) return keyring_error(*lib, "Failed to store token in keychain", error);
    return {};
}

Status delete_secret(std::string_view account_name) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    VLX_TRY_ASSIGN(const SecretLibrary* lib, secret_library("Failed to delete token from keychain"));
    GError* error = nullptr;
    // FALSE without an error: there was nothing to delete.
    (void)lib->clear(&kSchema, nullptr, &error, "service", kService.data(), "account", account.c_str(), nullptr);
    if (error != nullptr) return keyring_error(*lib, "Failed to delete token from keychain", error);
    return {};
}

}  // namespace vlx::keychain
