// `vlx files`: create, list and get file uploads of the public API.
#pragma once

#include "commands/context.h"
#include "commands/files/args.h"
#include "error.h"

namespace vlx::files {

// Runs one `files` subcommand.
Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::files
