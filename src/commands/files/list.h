// `vlx files list`: the file uploads of the public API, as a table, lines or JSON.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/context.h"
#include "commands/files/args.h"
#include "error.h"
#include "output.h"

namespace vlx::files {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// The lines `files list --plain` prints for the `results` array; empty when there are no results.
std::string list_plain_text(const nlohmann::json& results);
// The table `files list` shows for the `results` array; empty when there are no results.
HumanText list_table_text(const nlohmann::json& results);

}  // namespace vlx::files
