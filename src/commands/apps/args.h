// The `vlx apps` command tree: app projects, their environment variables and
// their workflows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "commands/shared/general_args.h"
#include "commands/shared/value_sets.h"
#include "commands/workers/env/args.h"

namespace vlx {

// "Environment Variables:" closing the help of the apps commands.
std::string apps_env_block();

struct AppsNewArgs {
    std::optional<std::string> directory;
    bool force = false;
    bool git = false;
    bool no_git = false;
    bool install = false;
    bool no_install = false;
    bool pnpm = false;
    // id `template`: one template directory name of the cookbook's app templates.
    std::optional<std::string> template_;
    static void describe(cli::Args<AppsNewArgs>& a);
};

struct AppsLinkArgs {
    std::string app_id;
    std::optional<std::string> workspace_id;
    static void describe(cli::Args<AppsLinkArgs>& a);
};

struct AppsDeployArgs {
    std::optional<std::string> name;
    std::optional<std::string> description;
    bool no_git = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<AppsDeployArgs>& a);
};

struct AppsSetupArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<AppsSetupArgs>& a);
};

// -- workflows ----------------------------------------------------------------------

// `apps workflows list`.
struct WorkflowsListArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowsListArgs>& a);
};

// `apps workflows get`.
struct WorkflowGetArgs {
    std::string workflow_key;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowGetArgs>& a);
};

// `apps workflows pause`; `resume` takes the same arguments.
struct WorkflowPauseArgs {
    std::string workflow_key;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowPauseArgs>& a);
};
struct WorkflowResumeArgs {
    WorkflowPauseArgs args;
    static void describe(cli::Args<WorkflowResumeArgs>& a);
};

// `apps workflows trigger`. `timeout` (whole seconds) is accepted only with `wait`.
struct WorkflowTriggerArgs {
    std::string workflow_key;
    std::optional<std::string> data;
    bool wait = false;
    std::optional<std::uint64_t> timeout;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowTriggerArgs>& a);
};

// `apps workflows runs list`.
struct WorkflowRunsListArgs {
    std::optional<std::string> workflow_key;
    std::optional<WorkflowRunStatus> status;
    std::optional<std::string> worker_id;
    PaginationArgs pagination;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowRunsListArgs>& a);
};

// `apps workflows runs get`; `attempt` arrives in lower case.
struct WorkflowRunGetArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    std::optional<std::string> attempt;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowRunGetArgs>& a);
};

// `apps workflows runs logs`; `follow` excludes `json` and `attempt`.
struct WorkflowRunLogsArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    bool follow = false;
    std::optional<std::string> attempt;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowRunLogsArgs>& a);
};

// `apps workflows runs attempts`.
struct WorkflowRunAttemptsArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    PaginationArgs pagination;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowRunAttemptsArgs>& a);
};

// `apps workflows runs cancel`.
struct WorkflowRunCancelArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    bool yes = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkflowRunCancelArgs>& a);
};

struct WorkflowRunsCommand {
    std::variant<WorkflowRunsListArgs, WorkflowRunGetArgs, WorkflowRunLogsArgs, WorkflowRunAttemptsArgs,
                 WorkflowRunCancelArgs>
        command;
    static void describe(cli::Args<WorkflowRunsCommand>& a);
};

struct WorkflowsCommand {
    std::variant<WorkflowsListArgs, WorkflowGetArgs, WorkflowPauseArgs, WorkflowResumeArgs, WorkflowTriggerArgs,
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
