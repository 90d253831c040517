#include "commands/apps/apps.h"

#include <string>

#include "commands/apps/deploy.h"
#include "commands/apps/link.h"
#include "commands/apps/new.h"
#include "commands/apps/setup.h"
#include "commands/apps/workflows/workflows.h"
#include "commands/workers/env/env.h"
#include "util/overloaded.h"

namespace vlx::apps {

namespace {

// Whether the subcommand reads the app project file and so first checks that
// it was written for the selected environment: every one but `new` (which
// makes a new project) and `link` (which only creates the file).
const auto reads_app_config = Overloaded{
    [](const NewArgs&) { return false; },           [](const LinkArgs&) { return false; },
    [](const DeployArgs&) { return true; },         [](const SetupArgs&) { return true; },
    [](const workers::env::Args&) { return true; }, [](const workflows::Args&) { return true; },
};

}  // namespace

Status check_config_environment(const CommandContext& ctx) {
    return shared::workers::check_workers_config_environment(ctx.environment, ctx.project_config, "vlx apps deploy");
}

Status run(Args& command, const CommandContext& ctx) {
    bool check = command.command.visit(reads_app_config);
    if (check) VLX_TRY(check_config_environment(ctx));

    // One line per subcommand body.
    return command.command.visit(Overloaded{
        [&](NewArgs& args) -> Status { return run_new(args, ctx); },
        [&](LinkArgs& args) -> Status { return run_link(args, ctx); },
        [&](DeployArgs& args) -> Status { return run_deploy(args, ctx); },
        [&](SetupArgs& args) -> Status { return run_setup(args, ctx); },
        [&](workers::env::Args& cmd) -> Status { return workers::env::run(cmd, ctx, workers::env::APPS_TARGET); },
        [&](workflows::Args& cmd) -> Status { return workflows::run(cmd, ctx); },
    });
}

}  // namespace vlx::apps
