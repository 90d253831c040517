#include "commands/apps/apps.h"

#include <string>
#include <type_traits>
#include <variant>

#include "commands/apps/deploy.h"
#include "commands/apps/link.h"
#include "commands/apps/new.h"
#include "commands/apps/setup.h"
#include "commands/apps/workflows/workflows.h"
#include "commands/workers/env/env.h"
#include "util/overloaded.h"

namespace vlx {

namespace {

// Whether the subcommand reads the app project file and so first checks that
// it was written for the selected environment: every one but `new` (which
// makes a new project) and `link` (which only creates the file).
template <class Args>
constexpr bool reads_app_config() {
    return !std::is_same_v<Args, AppsNewArgs> && !std::is_same_v<Args, AppsLinkArgs>;
}

}  // namespace

Status check_app_config_environment(const CommandContext& ctx) {
    return check_workers_config_environment(ctx.environment, ctx.project_config, "vlx apps deploy");
}

Status run_apps_command(AppsCommand& command, const CommandContext& ctx) {
    bool check = std::visit([](const auto& args) { return reads_app_config<std::decay_t<decltype(args)>>(); },
                            command.command);
    if (check) VLX_TRY(check_app_config_environment(ctx));

    // One line per subcommand body.
    return std::visit(
        Overloaded{
            [&](AppsNewArgs& args) -> Status { return run_apps_new(args); },
            [&](AppsLinkArgs& args) -> Status { return link_app(ctx.environment, ctx.project_config, args); },
            [&](AppsDeployArgs& args) -> Status { return run_apps_deploy(args, ctx); },
            [&](AppsSetupArgs& args) -> Status { return run_apps_setup(args, ctx); },
            [&](EnvCommand& cmd) -> Status { return run_workers_env_command(cmd, ctx, APPS_ENV_TARGET); },
            [&](WorkflowsCommand& cmd) -> Status { return run_workflows_command(cmd, ctx); },
        },
        command.command);
}

}  // namespace vlx
