// Whole UTF-8 texts read from standard input or a file (small inputs such as
// JSON given on the command line).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// Standard input to its end, as UTF-8 text; otherwise CliError::Io `message`
// with the I/O error (or "stream did not contain valid UTF-8") as cause.
Result<std::string> read_stdin_utf8(std::string_view message);

// The whole file, as UTF-8 text; otherwise CliError::Io `message` with the
// I/O error (or "stream did not contain valid UTF-8") as cause.
Result<std::string> read_file_utf8(const std::filesystem::path& path, std::string_view message);

}  // namespace vlx
