// `vlx workers customblocks quickstart`: the service builds a new worker from a
// custom-block template, then its source is downloaded into a project
// directory. Every local check runs before the worker is created.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "commands/workers/customblocks/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::customblocks {

// The nearest existing ancestor of `destination` (or itself) must be a
// directory that takes a new file.
Status check_quickstart_destination(const std::filesystem::path& destination);

// The text for a POSIX shell: single-quoted, each ' written as '\''.
std::string shell_single_quoted(std::string_view text);

Status run_quickstart(const QuickstartArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::customblocks
