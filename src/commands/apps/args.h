// The `vlx apps` command tree: app projects, their environment variables and
// their workflows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "commands/apps/workflows/args.h"
#include "commands/shared/arguments/output_args.h"
#include "commands/workers/env/args.h"

namespace vlx::apps {

// "Environment Variables:" closing the help of the apps commands.
std::string env_block();

// The help of the `--worker-id` option of the apps commands.
inline constexpr std::string_view kWorkerIdHelp = "Worker ID (reads from the selected app config if omitted)";

struct NewArgs {
    std::optional<std::string> directory;
    bool force = false;
    bool git = false;
    bool no_git = false;
    bool install = false;
    bool no_install = false;
    bool pnpm = false;
    // id `template`: one template directory name of the cookbook's app templates.
    std::optional<std::string> template_;
    static void describe(cli::Args<NewArgs>& a);
};

struct LinkArgs {
    std::string app_id;
    std::optional<std::string> workspace_id;
    static void describe(cli::Args<LinkArgs>& a);
};

struct DeployArgs {
    std::optional<std::string> name;
    std::optional<std::string> description;
    bool no_git = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DeployArgs>& a);
};

struct SetupArgs {
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<SetupArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<NewArgs, LinkArgs, DeployArgs, SetupArgs, workers::env::Args, workflows::Args> command;
    static void describe(cli::Args<Args>& a);
};

// Gives one subcommand of `apps env` the app wording: about (set, list,
// unset), the apps environment block, and the `worker_id` help.
void apply_env_wording(cli::Command& subcommand);

}  // namespace vlx::apps
