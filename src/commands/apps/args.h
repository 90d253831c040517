// The `vlx apps` command tree: app projects, their environment variables and
// their workflows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "commands/general_args.h"
#include "commands/value_sets.h"
#include "commands/workers/env_args.h"

namespace vlx {

// "Environment Variables:" closing the help of the apps commands.
std::string apps_env_block();

struct AppsNewArgs {};

struct AppsLinkArgs {
    std::string app_id;
    std::optional<std::string> workspace_id;
    static void describe(cli::Args<AppsLinkArgs>& a);
};

struct AppsDeployArgs {};

struct AppsSetupArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<AppsSetupArgs>& a);
};

// -- workflows ----------------------------------------------------------------------

struct WorkflowsListArgs {};
struct WorkflowsGetArgs {};
struct WorkflowsPauseArgs {};
struct WorkflowsResumeArgs {};
struct WorkflowsTriggerArgs {};

struct WorkflowRunsListArgs {
    std::optional<WorkflowRunStatus> status;
    PaginationArgs pagination;
    static void describe(cli::Args<WorkflowRunsListArgs>& a);
};
struct WorkflowRunGetArgs {};
struct WorkflowRunLogsArgs {};
struct WorkflowRunAttemptsArgs {
    PaginationArgs pagination;
    static void describe(cli::Args<WorkflowRunAttemptsArgs>& a);
};
struct WorkflowRunCancelArgs {};

struct WorkflowRunsCommand {
    std::variant<WorkflowRunsListArgs, WorkflowRunGetArgs, WorkflowRunLogsArgs, WorkflowRunAttemptsArgs,
                 WorkflowRunCancelArgs>
        command;
    static void describe(cli::Args<WorkflowRunsCommand>& a);
};

struct WorkflowsCommand {
    std::variant<WorkflowsListArgs, WorkflowsGetArgs, WorkflowsPauseArgs, WorkflowsResumeArgs, WorkflowsTriggerArgs,
                 WorkflowRunsCommand>
        command;
    static void describe(cli::Args<WorkflowsCommand>& a);
};

struct AppsCommand {
    std::variant<AppsNewArgs, AppsLinkArgs, AppsDeployArgs, AppsSetupArgs, EnvCommand, WorkflowsCommand> command;
    static void describe(cli::Args<AppsCommand>& a);
};

// Gives one subcommand of `apps env` the app wording: about (set, list,
// unset), the apps environment block, and the `worker_id` help.
void apply_apps_env_wording(cli::Command& subcommand);

}  // namespace vlx
