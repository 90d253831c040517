// `vlx nuke`: removes every saved token, config.json, workspaces.json and
// auth.json after a confirmation.
#pragma once

#include "commands/context.h"
#include "commands/diagnostics/args.h"
#include "error.h"

namespace vlx::diagnostics {

Status run_nuke(const NukeArgs& args, const CommandContext& ctx);

}  // namespace vlx::diagnostics
