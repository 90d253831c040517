// Pieces shared by the argument declarations of `vlx kelt`: the after-help blocks that end with the Kelt environment
// block.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "commands/shared/arguments/public_api_args.h"

namespace vlx::kelt {

// "Environment Variables:" with the variables every Kelt command reads.
std::string env_block();

// A long after-help: `sections` as written, each line at the left margin a
// heading (bold and underlined unless `plain_headings`), then an empty line and
// the environment block. Without sections, the environment block alone.
std::string after_help(std::string_view sections = {}, bool plain_headings = false);

}  // namespace vlx::kelt
