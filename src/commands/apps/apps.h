// `vlx apps`: runs exactly one subcommand body of the apps group.
#pragma once

#include <string_view>

#include "commands/apps/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::apps {

// Runs the chosen subcommand and returns its result unchanged. `ctx.project_config`
// is the app project file (--apps-config-file, else app.json). Every
// subcommand that reads that file (all but `new` and `link`, the workflows
// included) has it checked against the selected environment first, so the
// bodies start with a file of the right environment or none.
Status run(Args& command, const CommandContext& ctx);

// The environment check of the app project file, naming `vlx apps deploy` as
// the way to redeploy.
Status check_config_environment(const CommandContext& ctx);

}  // namespace vlx::apps
