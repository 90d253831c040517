#include "commands/tokens/exchange.h"

#include <sys/stat.h>

#include <cerrno>
#include <variant>

#include <nlohmann/json.hpp>

#include "config/paths.h"
#include "config/token_store.h"
#include "public_api/client.h"
#include "util/atomic_file.h"
#include "util/file_read.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::tokens {

namespace {

CliError missing_option(std::string_view option, std::string_view variable) {
    return CliError::usage("Missing " + std::string(option) + ".")
        .with_hint("Pass " + std::string(option) + ", or set " + std::string(variable) + ".");
}

// The whole file as UTF-8 text, or the operating system's error text.
std::variant<std::string, CausePtr> read_text_file(const std::filesystem::path& path) {
    std::string text;
    if (int err = read_file_bytes(path, text); err != 0) return os_error_cause(err);
    if (!is_valid_utf8(text)) return make_cause("stream did not contain valid UTF-8");
    return text;
}

}  // namespace

Result<std::string> required_option_value(const std::optional<std::string>& value, std::string_view option,
                                          std::string_view variable) {
    if (!value || value->empty()) return missing_option(option, variable);
    return *value;
}

Result<std::filesystem::path> required_option_path(const std::optional<std::filesystem::path>& value,
                                                   std::string_view option, std::string_view variable) {
    if (!value || value->empty()) return missing_option(option, variable);
    return *value;
}

Result<std::string> read_current_token(const std::optional<std::filesystem::path>& token_file) {
    if (token_file) {
        std::string shown = display_path(*token_file);
        auto read = read_text_file(*token_file);
        if (auto* cause = std::get_if<CausePtr>(&read)) return CliError::io("Failed to read " + shown, *cause);
        std::string_view token = trim_unicode_whitespace(std::get<std::string>(read));
        if (token.empty()) return CliError::usage(shown + " is empty.");
        VLX_TRY(check_token(token, shown,
                            "The file must hold the token alone; spaces and line breaks around it are ignored."));
        return std::string(token);
    }
    VLX_TRY_ASSIGN(auto from_env, env_api_token());
    if (from_env) return std::move(*from_env);
    return CliError::auth("No token to rotate.",
                          "Set VELLIX_API_TOKEN to the connection's current token, or pass --token-file.");
}

std::string token_endpoint_url(Environment environment) {
    std::string base = public_api_base_url(environment);
    while (base.ends_with('/')) base.pop_back();
    return base + "/v1/oauth/token";
}

CliError token_exchange_error(std::uint16_t status, const OauthErrorBody& body) {
    std::string error_text = body.error ? *body.error : "HTTP " + std::to_string(status);
    std::string message = "Token exchange failed (" + error_text + ")";
    message += body.error_description ? ": " + *body.error_description : std::string(".");
    if (error_text == "invalid_client") {
        return CliError::auth(std::move(message),
                              "Check --client-id and --key-id, and that --private-key matches a signing key on the "
                              "connection.");
    }
    CliError error = CliError::api(std::move(message)).with_status(status);
    if (status >= 500) return std::move(error).with_hint(std::string(TOKEN_RETRY_HINT));
    return error;
}

std::string describe_token_expiry(const std::optional<std::uint64_t>& expires_in) {
    if (!expires_in) return "The new token doesn't expire.";
    std::uint64_t n = *expires_in;
    // Nearest whole day, a half day rounding up; computed without overflow.
    std::uint64_t days = n / 86400 + (n % 86400 >= 43200 ? 1 : 0);
    if (days == 1) return "The new token expires in 1 day.";
    return "The new token expires in " + std::to_string(days) + " days.";
}

Status print_rotated_token(OutputMode mode, const ExchangedToken& result) {
    switch (mode) {
        case OutputMode::Human: return write_stdout("TOKEN  " + result.access_token + "\n");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, result.access_token + "\n");
        case OutputMode::Json: {
            nlohmann::json value = nlohmann::json::object();
            value["expires_in"] = result.expires_in ? nlohmann::json(*result.expires_in) : nlohmann::json(nullptr);
            value["token"] = result.access_token;
            StdoutLock out;
            return write_json_value(out, value, "Failed to serialize the rotation result");
        }
    }
    return {};
}

CliError token_save_error(const std::filesystem::path& path, std::string_view cause) {
    return CliError::other("Failed to save the new token to " + display_path(path) + ": " + std::string(cause),
                           std::string(TOKEN_RETRY_HINT));
}

Status save_rotated_token(const std::filesystem::path& path, std::string_view current_token,
                          std::string_view new_token) {
    auto read = read_text_file(path);
    if (auto* cause = std::get_if<CausePtr>(&read)) return token_save_error(path, (*cause)->text);
    if (trim_unicode_whitespace(std::get<std::string>(read)) != current_token) {
        return CliError::other(display_path(path) + " changed during the rotation, so vlx didn't save the new token.",
                               "Check which token the file holds now before retrying.");
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return token_save_error(path, last_os_error_cause()->text);
    // The temporary file is private from its creation and takes the token
    // file's mode before it replaces it.
    OsStatus written = write_file_atomically(path, new_token, AtomicWriteOptions{.keep_existing_mode = true});
    if (!written) return token_save_error(path, written.cause()->text);
    return {};
}

}  // namespace vlx::tokens
