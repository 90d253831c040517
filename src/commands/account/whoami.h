// `vlx whoami`: the signed-in user of the workspace, as the public API answers it.
#pragma once

#include "commands/account/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::account {

Status run_whoami(const WhoamiArgs& args, const CommandContext& ctx);

}  // namespace vlx::account
