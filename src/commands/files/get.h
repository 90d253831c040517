// `vlx files get`: one file upload of the public API.
#pragma once

#include "commands/context.h"
#include "commands/files/args.h"
#include "error.h"

namespace vlx::files {

Status run_get(const GetArgs& args, const CommandContext& ctx);

}  // namespace vlx::files
