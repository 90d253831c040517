#include "config/keychain.h"

// Types and constants only: the library itself is loaded on first use (below).
#include <libsecret/secret.h>

#include <memory>
#include <tuple>
#include <vector>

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
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_attributes_build) build_attributes = nullptr;
    decltype(&secret_service_search_sync) search = nullptr;
    decltype(&secret_service_unlock_sync) unlock = nullptr;
    decltype(&secret_error_get_quark) error_domain = nullptr;
    decltype(&secret_item_get_locked) item_locked = nullptr;
    decltype(&secret_item_get_attributes) item_attributes = nullptr;
    decltype(&secret_item_get_modified) item_modified = nullptr;
    decltype(&secret_item_get_secret) item_secret = nullptr;
    decltype(&secret_item_delete_sync) delete_item = nullptr;
    decltype(&secret_value_get_text) value_text = nullptr;
    decltype(&secret_value_unref) unref_value = nullptr;
    // From GLib, found among the library's own dependencies.
    decltype(&g_dbus_proxy_get_object_path) object_path = nullptr;
    decltype(&g_error_free) free_error = nullptr;
    decltype(&g_hash_table_lookup) table_lookup = nullptr;
    decltype(&g_hash_table_unref) unref_table = nullptr;
    decltype(&g_list_free_full) free_list = nullptr;
    decltype(&g_object_unref) unref_object = nullptr;
};

struct LoadedLibrary {
    SecretLibrary functions;
    std::string error;  // why it could not be loaded; empty when it was
};

LoadedLibrary load_library() {
    static SharedLibrary library(kLibrary);  // kept for the rest of the process
    LoadedLibrary loaded;
    SecretLibrary& f = loaded.functions;
    bool complete = true;
    auto bind = [&](const char* name, auto& out) { complete = library.bind(name, out) && complete; };
    bind("secret_password_store_sync", f.store);
    bind("secret_attributes_build", f.build_attributes);
    bind("secret_service_search_sync", f.search);
    bind("secret_service_unlock_sync", f.unlock);
    bind("secret_error_get_quark", f.error_domain);
    bind("secret_item_get_locked", f.item_locked);
    bind("secret_item_get_attributes", f.item_attributes);
    bind("secret_item_get_modified", f.item_modified);
    bind("secret_item_get_secret", f.item_secret);
    bind("secret_item_delete_sync", f.delete_item);
    bind("secret_value_get_text", f.value_text);
    bind("secret_value_unref", f.unref_value);
    bind("g_dbus_proxy_get_object_path", f.object_path);
    bind("g_error_free", f.free_error);
    bind("g_hash_table_lookup", f.table_lookup);
    bind("g_hash_table_unref", f.unref_table);
    bind("g_list_free_full", f.free_list);
    bind("g_object_unref", f.unref_object);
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
// saved under (or none, as other tools save them) and whatever further
// attributes they carry; the name is saved with each item this program makes.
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

// A locked keychain holds the account's token, or would take a new one, once it is unlocked:
// neither signing in again nor the file store mends it.
constexpr const char* kUnlockHint = "Unlock the keychain, then run the command again.";

// The error `message` for a locked keychain, named when known (the collection's name in the
// store's object paths), with `source` as the further cause.
CliError locked_error(const char* message, std::string_view keychain, CausePtr source = nullptr) {
    std::string text = keychain.empty() ? std::string("the keychain is locked")
                                        : "the keychain \"" + std::string(keychain) + "\" is locked";
    return CliError::keyring(message, kUnlockHint, make_headline_cause(std::move(text), std::move(source)));
}

CausePtr error_cause(GError* error) {
    return make_cause(error != nullptr && error->message != nullptr ? error->message : "unknown error");
}

// The error `message` for the store's `error`, which is released; the store's answer that the
// keychain is locked is the locked keychain's error.
CliError keyring_error(const SecretLibrary& lib, const char* message, GError* error) {
    const bool locked =
        error != nullptr && error->domain == lib.error_domain() && error->code == SECRET_ERROR_IS_LOCKED;
    CausePtr cause = error_cause(error);
    if (error != nullptr) lib.free_error(error);
    if (locked) return locked_error(message, "", std::move(cause));
    return CliError::keyring(message, std::move(cause));
}

// The name of the collection (the keychain) an item is in: the last but one segment of its
// object path, as in /org/freedesktop/secrets/collection/login/1.
std::string collection_name(std::string_view item_path) {
    const std::size_t item = item_path.rfind('/');
    if (item == std::string_view::npos) return {};
    const std::string_view collection = item_path.substr(0, item);
    const std::size_t name = collection.rfind('/');
    return name == std::string_view::npos ? std::string() : std::string(collection.substr(name + 1));
}

// One item of the account: whether it was made under this program's schema,
// when it last changed, and its secret when it could be read; a locked one also
// names its keychain.
struct AccountItem {
    SecretItem* item = nullptr;
    bool locked = false;
    std::string keychain;
    bool ours = false;
    std::uint64_t modified = 0;
    std::optional<std::string> secret;
};

// Every item stored for the account, unlocked where the store allows it and
// with the secrets loaded; the store's objects are released with it.
class AccountItems {
public:
    AccountItems(const SecretLibrary& lib, GList* list) : lib_(lib), list_(list) {
        for (GList* at = list; at != nullptr; at = at->next) {
            auto* item = static_cast<SecretItem*>(at->data);
            AccountItem entry;
            entry.item = item;
            entry.locked = lib.item_locked(item) != FALSE;
            if (entry.locked) {
                const gchar* path = lib.object_path(&item->parent_instance);
                entry.keychain = collection_name(path != nullptr ? path : "");
            }
            entry.modified = lib.item_modified(item);
            if (GHashTable* attributes = lib.item_attributes(item)) {
                const auto* name = static_cast<const char*>(lib.table_lookup(attributes, "xdg:schema"));
                entry.ours = name != nullptr && std::string_view(name) == kSchema.name;
                lib.unref_table(attributes);
            }
            if (SecretValue* value = lib.item_secret(item)) {
                if (const gchar* text = lib.value_text(value)) entry.secret.emplace(text);
                lib.unref_value(value);
            }
            items_.push_back(std::move(entry));
        }
    }
    ~AccountItems() {
        if (list_ != nullptr) lib_.free_list(list_, lib_.unref_object);
    }
    AccountItems(const AccountItems&) = delete;
    AccountItems& operator=(const AccountItems&) = delete;

    const std::vector<AccountItem>& items() const { return items_; }
    // The first item that is still locked; none when every item is unlocked.
    const AccountItem* locked() const {
        for (const AccountItem& entry : items_) {
            if (entry.locked) return &entry;
        }
        return nullptr;
    }
    GList* list() const { return list_; }

private:
    const SecretLibrary& lib_;
    GList* list_;
    std::vector<AccountItem> items_;
};

// Every item of the account as the store lists it, locked ones included, with the
// secrets of the unlocked ones; nothing is unlocked.
Result<std::unique_ptr<AccountItems>> search_account_items(const SecretLibrary& lib, const std::string& account,
                                                           const char* message) {
    GHashTable* attributes =
        lib.build_attributes(&kSchema, "service", kService.data(), "account", account.c_str(), nullptr);
    if (attributes == nullptr) return CliError::keyring(message, make_cause("the item attributes could not be built"));
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    GList* found = lib.search(nullptr, &kSchema, attributes, flags, nullptr, &error);
    lib.unref_table(attributes);
    auto items = std::make_unique<AccountItems>(lib, found);
    if (error != nullptr) return keyring_error(lib, message, error);
    return items;
}

// Every item of the account, all of them unlocked: a locked one is unlocked where the store
// offers to (its unlock prompt), and one that stays locked (the prompt dismissed, or none to
// show it) is the locked keychain's error, before anything is changed.
Result<std::unique_ptr<AccountItems>> find_account_items(const SecretLibrary& lib, const std::string& account,
                                                         const char* message) {
    VLX_TRY_ASSIGN(std::unique_ptr<AccountItems> found, search_account_items(lib, account, message));
    const AccountItem* locked = found->locked();
    if (locked == nullptr) return found;
    const std::string keychain = locked->keychain;
    GError* error = nullptr;
    // Unlocking an item that is not locked does nothing, so the whole list goes.
    (void)lib.unlock(nullptr, found->list(), nullptr, nullptr, &error);
    if (error != nullptr) {
        CausePtr cause = error_cause(error);
        lib.free_error(error);
        return locked_error(message, keychain, std::move(cause));
    }
    // Searched again: the secrets of the items just unlocked are loaded with them.
    VLX_TRY_ASSIGN(found, search_account_items(lib, account, message));
    if (const AccountItem* still = found->locked()) return locked_error(message, still->keychain);
    return found;
}

// The secret that reading gives when the account has several items (another
// tool may have saved one beside this program's): one saved under this
// program's schema first, then the one changed last; the first found on a tie.
const AccountItem* preferred_item(const std::vector<AccountItem>& items) {
    const AccountItem* best = nullptr;
    for (const AccountItem& entry : items) {
        if (!entry.secret) continue;
        if (best == nullptr || std::tie(entry.ours, entry.modified) > std::tie(best->ours, best->modified)) {
            best = &entry;
        }
    }
    return best;
}

}  // namespace

Result<std::optional<std::string>> load_secret(std::string_view account_name) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    constexpr const char* kMessage = "Failed to fetch token from keychain";
    VLX_TRY_ASSIGN(const SecretLibrary* lib, secret_library(kMessage));
    VLX_TRY_ASSIGN(std::unique_ptr<AccountItems> found, find_account_items(*lib, account, kMessage));
    const AccountItem* item = preferred_item(found->items());
    if (item == nullptr) return std::optional<std::string>();
    return item->secret;
}

Status store_secret(std::string_view account_name, std::string_view secret) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    if (!is_store_text(secret)) {
        return CliError::keyring("Failed to store token in keychain",
                                 make_cause("the token is not valid UTF-8 text without NUL characters"));
    }
    constexpr const char* kMessage = "Failed to store token in keychain";
    VLX_TRY_ASSIGN(const SecretLibrary* lib, secret_library(kMessage));
    // The account's earlier items must be removable once the new one is in: a locked one
    // stops the store before anything is saved.
    VLX_TRY(find_account_items(*lib, account, kMessage));
    const std::string label = "Vellix CLI token for workspace " + account;
    const std::string value(secret);
    GError* error = nullptr;
    // The new item is saved first (replacing this program's own earlier one),
    // so the old token stays in place until the new one is saved.
    gboolean stored = lib->store(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                                 "service", kService.data(), "account", account.c_str(), nullptr);
    if (!stored || error != nullptr) return keyring_error(*lib, kMessage, error);

    // Then every other item of the account goes, whatever its schema name or
    // further attributes: one item is left, and it holds the new token.
    VLX_TRY_ASSIGN(std::unique_ptr<AccountItems> found, find_account_items(*lib, account, kMessage));
    const AccountItem* kept = nullptr;
    for (const AccountItem& entry : found->items()) {
        if (entry.ours && entry.secret == value) {
            kept = &entry;
            break;
        }
    }
    if (kept == nullptr) return CliError::keyring(kMessage, make_cause("the saved item could not be found again"));
    for (const AccountItem& entry : found->items()) {
        if (&entry == kept) continue;
        if (!lib->delete_item(entry.item, nullptr, &error) || error != nullptr) {
            return CliError::keyring(kMessage, make_cause("an earlier item of the account could not be removed",
                                                          keyring_error(*lib, kMessage, error).cause()));
        }
    }
    return {};
}

Status delete_secret(std::string_view account_name) {
    VLX_TRY_ASSIGN(std::string account, entry_account(account_name));
    constexpr const char* kMessage = "Failed to delete token from keychain";
    VLX_TRY_ASSIGN(const SecretLibrary* lib, secret_library(kMessage));
    // A locked item is not "no such item": it stays, so the deletion fails.
    VLX_TRY_ASSIGN(std::unique_ptr<AccountItems> found, find_account_items(*lib, account, kMessage));
    for (const AccountItem& entry : found->items()) {
        GError* error = nullptr;
        if (!lib->delete_item(entry.item, nullptr, &error) || error != nullptr) {
            return keyring_error(*lib, kMessage, error);
        }
    }
    return {};
}

}  // namespace vlx::keychain
