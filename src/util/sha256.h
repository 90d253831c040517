// SHA-256 digests of files, read in pieces (never held whole in memory).
#pragma once

#include <filesystem>
#include <string>

#include "error.h"

namespace vlx {

// The file's SHA-256 digest as 64 lower-case hexadecimal digits. A read
// failure is CliError::Io "Failed to read <path>".
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace vlx
