// Reading the JSON files the program owns (configuration, caches, state files).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "json/json.h"

namespace vlx::json {

// The whole file as text. A missing file gives none; any other failure, and text
// that is not UTF-8, gives CliError::Io "Failed to read <name>" with the cause.
Result<std::optional<std::string>> read_owned_file_text(const std::filesystem::path& path, std::string_view name);

// CliError::Json "Failed to parse <name>" with the reader's message as the cause.
CliError owned_file_parse_error(std::string_view name, CliError reader_error);

// Reads a file strictly into T: exactly one JSON value, the record rules of the
// module, nothing repaired. A missing file gives none; `name` is what the
// messages call the file ("config.json", or the path of a project file).
template <class T>
Result<std::optional<T>> read_owned_file(const std::filesystem::path& path, std::string_view name) {
    VLX_TRY_ASSIGN(auto text, read_owned_file_text(path, name));
    if (!text) return std::optional<T>();
    auto value = deserialize<T>(*text);
    if (!value) return owned_file_parse_error(name, std::move(value).error());
    return std::optional<T>(std::move(value).value());
}

}  // namespace vlx::json
