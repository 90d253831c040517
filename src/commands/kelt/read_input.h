// Reading the text inputs of Kelt commands: all of standard input, a whole file, one answer line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error.h"

namespace vlx::kelt {

// All of standard input. The failure is the cause to put under the caller's message (a read
// error, or text that is not UTF-8).
Result<std::string> read_all_stdin();
// A whole file as UTF-8 text; the failure is the cause (the system's text, or "stream did not
// contain valid UTF-8").
Result<std::string> read_text_file(const std::filesystem::path& path);
// One line of standard input without its line end; none at end of input.
Result<std::optional<std::string>> read_stdin_line();

}  // namespace vlx::kelt
