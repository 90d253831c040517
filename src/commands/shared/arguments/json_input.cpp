/*
 * Finds a command's JSON input in three layers: text from standard input, that text parsed, and
 * the choice between --data and standard input. An empty optional travels up through the layers to
 * mean that nothing was piped, which keeps it apart from a failed read or bad JSON. Only the last
 * layer turns it into an empty object.
 */
#include "commands/shared/arguments/json_input.h"

#include <unistd.h>

#include "json/json.h"
#include "output.h"
#include "util/file_read.h"
#include "util/whitespace.h"

namespace vlx::shared::arguments {

Result<std::optional<std::string>> read_stdin_json_text(std::string_view read_failure) {
    // Tested before reading, as a read from a terminal would wait for the user to type.
    if (is_terminal_fd(STDIN_FILENO)) return std::optional<std::string>();
    VLX_TRY_ASSIGN(std::string text, read_stdin_utf8(read_failure));
    std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::optional<std::string>();
    return std::optional<std::string>(trimmed);
}

Result<std::optional<nlohmann::json>> read_stdin_json(std::string_view read_failure) {
    VLX_TRY_ASSIGN(std::optional<std::string> text, read_stdin_json_text(read_failure));
    if (!text) return std::optional<nlohmann::json>();
    auto value = json::parse_value(*text);
    if (!value) return CliError::json("Invalid JSON from stdin", make_cause(value.error().message()));
    return std::optional<nlohmann::json>(std::move(value).value());
}

Result<nlohmann::json> read_json_input(const std::optional<std::string>& data) {
    // A given --data is parsed even when empty; it does not fall back to standard input.
    if (data) {
        auto value = json::parse_value(*data);
        if (!value) return CliError::json("Invalid JSON in --data", make_cause(value.error().message()));
        return std::move(value).value();
    }
    VLX_TRY_ASSIGN(std::optional<nlohmann::json> piped, read_stdin_json("Failed to read from stdin"));
    if (!piped) return nlohmann::json::object();
    return std::move(*piped);
}

}  // namespace vlx::shared::arguments
