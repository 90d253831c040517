// Reading the text inputs of Kelt commands: all of standard input, a whole file, one answer line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error.h"

namespace vlx::kelt {

// All of standard input. A failure's message and cause both give the reason (the system's text,
// or "stream did not contain valid UTF-8"), to quote in or put under the caller's message.
Result<std::string> read_all_stdin();
// A whole file as UTF-8 text; failures as for read_all_stdin.
Result<std::string> read_text_file(const std::filesystem::path& path);
// One line of standard input without its line end; none at end of input.
Result<std::optional<std::string>> read_stdin_line();

}  // namespace vlx::kelt
