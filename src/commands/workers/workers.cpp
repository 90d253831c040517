#include "commands/workers/workers.h"

#include <string>
#include <type_traits>
#include <variant>

#include "commands/workers/availability.h"
#include "commands/workers/capabilities/capabilities.h"
#include "commands/workers/create.h"
#include "commands/workers/customblocks/customblocks.h"
#include "commands/workers/databases/databases.h"
#include "commands/workers/delete.h"
#include "commands/workers/deploy.h"
#include "commands/workers/env/env.h"
#include "commands/workers/exec.h"
#include "commands/workers/download.h"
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

namespace vlx {

namespace {

// Whether the project file's environment is checked before the subcommand:
// never for the commands that make a new project or serve custom blocks;
// for `availability` only when VELLIX_WORKSPACE_ID does not name the workspace.
template <class Args>
bool checks_environment() {
    if constexpr (std::is_same_v<Args, CustomBlocksCommand> || std::is_same_v<Args, WorkerNewArgs>) {
        return false;
    } else if constexpr (std::is_same_v<Args, WorkersAvailabilityArgs>) {
        return !env_setting("VELLIX_WORKSPACE_ID").has_value();
    } else {
        return true;
    }
}

}  // namespace

Status run_workers_command(WorkersCommand& command, const CommandContext& ctx) {
    bool check = std::visit([](const auto& args) { return checks_environment<std::decay_t<decltype(args)>>(); },
                            command.command);
    if (check) VLX_TRY(check_workers_config_environment(ctx.environment, ctx.project_config, "vlx workers deploy"));

    // One line per subcommand body.
    return std::visit(
        Overloaded{
            [&](WorkersAvailabilityArgs& args) -> Status { return run_workers_availability(args, ctx); },
            [&](CapabilitiesCommand& cmd) -> Status { return run_workers_capabilities(cmd, ctx); },
            [&](CustomBlocksCommand& cmd) -> Status { return run_custom_blocks_command(cmd, ctx); },
            [&](WorkerCreateArgs& args) -> Status { return run_workers_create(args, ctx); },
            [&](WorkerDeleteArgs& args) -> Status { return run_workers_delete(args, ctx); },
            [&](DeployArgs& args) -> Status { return run_deploy_command(args, ctx); },
            [&](EnvCommand& cmd) -> Status { return run_workers_env_command(cmd, ctx, WORKERS_ENV_TARGET); },
            [&](WorkerExecArgs& args) -> Status { return run_workers_exec(args, ctx); },
            [&](WorkerDownloadArgs& args) -> Status { return run_workers_download(args, ctx); },
            [&](WorkerGetArgs& args) -> Status { return run_workers_get(args, ctx); },
            [&](WorkersListArgs& args) -> Status { return run_workers_list(args, ctx); },
            [&](WorkerNewArgs& args) -> Status { return run_workers_new(args, ctx); },
            [&](WorkerRenameArgs& args) -> Status { return run_workers_rename(args, ctx); },
            [&](WorkerRunsCommand& cmd) -> Status { return run_workers_runs(cmd, ctx); },
            [&](SyncCommand& cmd) -> Status { return run_sync_command(cmd, ctx); },
            [&](WorkersTuiArgs&) -> Status {
                return workers_tui::run_workers_tui(ctx.environment, ctx.project_config, ctx.verbose, ctx.unsafe_verbose);
            },
            [&](DatabasesCommand& cmd) -> Status { return run_workers_databases(cmd, ctx); },
            [&](OauthCommand& cmd) -> Status { return run_workers_oauth(cmd, ctx); },
            [&](WorkerUsageArgs& args) -> Status { return run_workers_usage(args, ctx); },
            [&](WebhooksCommand& cmd) -> Status { return run_workers_webhooks(cmd, ctx); },
        },
        command.command);
}

}  // namespace vlx
