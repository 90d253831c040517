/*
 * Dispatches a parsed workers command in two visits over the same variant. The first visit asks
 * checks_environment whether the project file has to be checked against the active environment,
 * and the second calls the body that belongs to the alternative held. Control reaches the second
 * visit only when the check was passed or not wanted. Neither set of lambdas has a catch-all, so a
 * new subcommand type needs a line in both, and its line in the first decides whether it can run
 * under a mismatched project file.
 */
#include "commands/workers/workers.h"

#include <string>

#include "commands/workers/availability.h"
#include "commands/workers/capabilities/capabilities.h"
#include "commands/workers/create.h"
#include "commands/workers/customblocks/customblocks.h"
#include "commands/workers/databases/databases.h"
#include "commands/workers/delete.h"
#include "commands/workers/deploy.h"
#include "commands/workers/download.h"
#include "commands/workers/env/env.h"
#include "commands/workers/exec.h"
#include "commands/workers/get.h"
#include "commands/workers/list.h"
#include "commands/workers/new.h"
#include "commands/workers/oauth/oauth.h"
#include "commands/workers/rename.h"
#include "commands/workers/runs/runs.h"
#include "commands/workers/sync/sync.h"
#include "commands/workers/tui/event_loop.h"
#include "commands/workers/usage.h"
#include "commands/workers/webhooks/webhooks.h"
#include "util/env.h"
#include "util/overloaded.h"

namespace vlx::workers {

namespace {

// Whether the project file's environment is checked before the subcommand:
// never for the commands that make a new project or serve custom blocks;
// for `availability` only when VELLIX_WORKSPACE_ID does not name the workspace.
const auto checks_environment = Overloaded{
    [](const customblocks::Args&) { return false; },
    [](const NewArgs&) { return false; },
    [](const AvailabilityArgs&) { return !env_setting("VELLIX_WORKSPACE_ID").has_value(); },
    [](const capabilities::Args&) { return true; },
    [](const CreateArgs&) { return true; },
    [](const DeleteArgs&) { return true; },
    [](const DeployArgs&) { return true; },
    [](const env::Args&) { return true; },
    [](const ExecArgs&) { return true; },
    [](const DownloadArgs&) { return true; },
    [](const GetArgs&) { return true; },
    [](const ListArgs&) { return true; },
    [](const RenameArgs&) { return true; },
    [](const runs::Args&) { return true; },
    [](const sync::Args&) { return true; },
    [](const TuiArgs&) { return true; },
    [](const databases::Args&) { return true; },
    [](const oauth::Args&) { return true; },
    [](const UsageArgs&) { return true; },
    [](const webhooks::Args&) { return true; },
};

}  // namespace

// The command is taken by non-const reference and each body receives its own alternative the same
// way, so a body may change the parsed arguments in place. Nested groups such as runs, sync and
// webhooks are passed whole to their own run, which picks the inner subcommand; env also gets
// WORKERS_TARGET.
Status run(Args& command, const CommandContext& ctx) {
    // For example, availability gives false here when VELLIX_WORKSPACE_ID is set and true when it
    // is not, while deploy gives true either way.
    bool check = command.command.visit(checks_environment);
    // This has to stay ahead of the dispatch: a failed check returns from here, before the chosen
    // body has done anything.
    if (check)
        VLX_TRY(shared::workers::check_workers_config_environment(ctx.environment, ctx.project_config,
                                                                  "vlx workers deploy"));

    // One line per subcommand body.
    return command.command.visit(Overloaded{
        [&](AvailabilityArgs& args) -> Status { return run_availability(args, ctx); },
        [&](capabilities::Args& cmd) -> Status { return capabilities::run(cmd, ctx); },
        [&](customblocks::Args& cmd) -> Status { return customblocks::run(cmd, ctx); },
        [&](CreateArgs& args) -> Status { return run_create(args, ctx); },
        [&](DeleteArgs& args) -> Status { return run_delete(args, ctx); },
        [&](DeployArgs& args) -> Status { return run_deploy(args, ctx); },
        [&](env::Args& cmd) -> Status { return env::run(cmd, ctx, env::WORKERS_TARGET); },
        [&](ExecArgs& args) -> Status { return run_exec(args, ctx); },
        [&](DownloadArgs& args) -> Status { return run_download(args, ctx); },
        [&](GetArgs& args) -> Status { return run_get(args, ctx); },
        [&](ListArgs& args) -> Status { return run_list(args, ctx); },
        [&](NewArgs& args) -> Status { return run_new(args, ctx); },
        [&](RenameArgs& args) -> Status { return run_rename(args, ctx); },
        [&](runs::Args& cmd) -> Status { return runs::run(cmd, ctx); },
        [&](sync::Args& cmd) -> Status { return sync::run(cmd, ctx); },
        [&](TuiArgs& args) -> Status { return tui::run(args, ctx); },
        [&](databases::Args& cmd) -> Status { return databases::run(cmd, ctx); },
        [&](oauth::Args& cmd) -> Status { return oauth::run(cmd, ctx); },
        [&](UsageArgs& args) -> Status { return run_usage(args, ctx); },
        [&](webhooks::Args& cmd) -> Status { return webhooks::run(cmd, ctx); },
    });
}

}  // namespace vlx::workers
