// `vlx update`: reports the latest release and, at a terminal, replaces the
// running executable with it (download, SHA-256 check, secure unpacking,
// staged replacement in the executable's own directory).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/update/args.h"
#include "error.h"
#include "output.h"

namespace vlx::update {

Status run(const Args& args, const CommandContext& ctx);

// Writes the text dimmed and a line end on the styled standard error.
void print_dim_line(const HumanText& text);

// Whether this vlx belongs to a JavaScript package manager's install: the
// running executable, or the vlx found on PATH (as found or resolved), lies
// inside a node_modules directory. Never fails.
bool is_package_manager_install();

// The path of the running executable.
Result<std::filesystem::path> current_executable_path();

// Compares the archive's SHA-256 with the first token of the checksum file
// (digits compared without regard to case).
Status verify_archive_checksum(const std::filesystem::path& archive, std::string_view asset_name,
                               std::string_view checksum_text);

// Puts a copy of `new_executable` (mode 0755, flushed) beside `current` and
// renames it over `current`. On failure `current` is untouched and the staged
// copy is removed.
Status replace_executable(const std::filesystem::path& new_executable, const std::filesystem::path& current);

}  // namespace vlx::update
