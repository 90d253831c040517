// Reading a whole file that must be UTF-8 text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error.h"

namespace vlx {

// The file's bytes; a failure to open or read it, or bytes that are not
// well-formed UTF-8, give CliError::Io "Failed to read <path>" with the reason
// as cause.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// The same, but a file that does not exist gives nothing.
Result<std::optional<std::string>> read_utf8_file_if_present(const std::filesystem::path& path);

}  // namespace vlx
