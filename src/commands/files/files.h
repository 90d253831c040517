// `vlx files`: create, list and get file uploads of the public API.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/context.h"
#include "commands/files/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "output.h"

namespace vlx::files {

// Runs one `files` subcommand.
Status run(const Args& args, const CommandContext& ctx);

// The text `files list` prints for the `results` array in the Human or Plain mode; empty when
// there are no results.
std::string list_text(const nlohmann::json& results, OutputMode mode);

}  // namespace vlx::files
