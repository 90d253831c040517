// Reading whole files and standard input. Every reader of a whole file goes
// through here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// The file's bytes into `out`; 0, or the errno of the failure (ENOENT for a
// missing file).
int read_file_bytes(const std::filesystem::path& path, std::string& out);

// The file's bytes; a failure gives CliError::Io `failure` with the reason as cause.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::string_view failure);

// The file's bytes, or nothing on any failure (caches and other files whose
// loss costs nothing).
std::optional<std::string> read_file_or_nothing(const std::filesystem::path& path);

// The file's bytes, which must be well-formed UTF-8. A failure to open or read
// it, or other bytes, give CliError::Io `failure` (by default "Failed to read
// <path>") with the reason ("stream did not contain valid UTF-8") as cause.
Result<std::string> read_utf8_file(const std::filesystem::path& path);
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::string_view failure);

// The same, but a file that does not exist gives nothing.
Result<std::optional<std::string>> read_utf8_file_if_present(const std::filesystem::path& path);
Result<std::optional<std::string>> read_utf8_file_if_present(const std::filesystem::path& path,
                                                             std::string_view failure);

// Standard input to its end, as UTF-8 text; otherwise CliError::Io `failure`
// with the reason as cause.
Result<std::string> read_stdin_utf8(std::string_view failure);

}  // namespace vlx
