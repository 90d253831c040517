#include "commands/apps/args.h"

#include <cstdlib>

#include "cli/help.h"
#include "commands/apps/new.h"
#include "commands/apps/workflows/trigger.h"
#include "commands/shared/arg_pieces.h"
#include "commands/shared/completers.h"
#include "commands/shared/ids.h"

namespace vlx {

namespace {

constexpr std::string_view kAppsConfig = "Path to app.json config file (same as --apps-config-file)";
constexpr std::string_view kAppWorkerIdHelp = "Worker ID (reads from the selected app config if omitted)";
constexpr std::string_view kAttemptHelp =
    "Attempt run ID to read instead of the latest attempt. Each retry or resumption of a run is an attempt with "
    "its own ID, shown as the attempt run ID by `runs get` and `runs logs`";
constexpr std::string_view kEnvTarget = "Environment to target: local, dev, stg, prod (same as --env)";

std::string apps_link_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_APPS_CONFIG_FILE", kAppsConfig},
                       {"VELLIX_ENV", kEnvTarget},
                       {"VELLIX_HOME", "Override the CLI state root for config and cached workspaces"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to link (overridden by --workspace-id)"},
                       {"XDG_CONFIG_HOME", "XDG base directory for config and cached workspaces (fallback)"}})
        .str();
}

}  // namespace

std::string apps_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"},
                       {"VELLIX_APPS_CONFIG_FILE", kAppsConfig},
                       {"VELLIX_BASE_URL", "Base URL for workers requests (default varies by --env)"},
                       {"VELLIX_ENV", kEnvTarget},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to operate on (overrides config default)"}})
        .str();
}

void AppsLinkArgs::describe(cli::Args<AppsLinkArgs>& a) {
    a.pos(&AppsLinkArgs::app_id, "app_id", value_check(ids::parse_app_id_arg))
        .value_name("APP_ID")
        .help("ID of the existing app")
        .required();
    a.opt(&AppsLinkArgs::workspace_id, "workspace_id", value_check(ids::parse_workspace_id_arg))
        .value_name("WORKSPACE_ID")
        .help("Workspace ID (select from signed-in workspaces if omitted)")
        .completer(complete_workspace_ids);
    a.command().after_long_help(apps_link_env_block());
}

namespace {

std::string cookbook_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(24, {{"VELLIX_COOKBOOK_BRANCH", "vellix-cookbook branch containing the app template (default: main)"}})
        .str();
}

// `--template`: one directory name, refused when empty or when it could
// reach outside the cookbook's app templates.
cli::ValueParser<std::string> app_template_value_parser() {
    cli::ValueParser<std::string> p([](std::string_view text) -> cli::ParseResult<std::string> {
        if (auto problem = app_template_name_problem(text)) return cli::Invalid{*problem};
        return std::string(text);
    });
    p.non_empty = true;
    return p;
}

}  // namespace

void AppsNewArgs::describe(cli::Args<AppsNewArgs>& a) {
    using S = AppsNewArgs;
    a.pos(&S::directory, "directory").value_name("DIRECTORY").help("Directory to create the app project in");
    a.flag(&S::force, "force").help("Overwrite conflicting files");
    a.flag(&S::git, "git").help("Initialize a git repository").conflicts_with("no_git");
    a.flag(&S::no_git, "no_git").help("Skip git initialization").conflicts_with("git");
    a.flag(&S::install, "install").help("Install dependencies after initialization").conflicts_with("no_install");
    a.flag(&S::no_install, "no_install").help("Skip dependency installation").conflicts_with("install");
    a.flag(&S::pnpm, "pnpm").help("Install dependencies with pnpm").conflicts_with("no_install");
    a.opt(&S::template_, "template", app_template_value_parser())
        .value_name("TEMPLATE")
        .help("Cookbook template name (default: apps-default)");
    a.command().after_long_help(cookbook_env_block());
}

void AppsDeployArgs::describe(cli::Args<AppsDeployArgs>& a) {
    using S = AppsDeployArgs;
    a.opt(&S::name, "name")
        .value_name("NAME")
        .help("Name for a new app (required when creating, forbidden when updating)");
    a.opt(&S::description, "description")
        .free_text()
        .value_name("DESCRIPTION")
        .help("Description for a new app. Defaults to package.json vellix.description");
    a.flag(&S::no_git, "no_git").help("Disable git-based file discovery and use filesystem walking");
    output_flags(a, &S::json, &S::plain);
    a.command().after_long_help(apps_env_block());
}

void AppsSetupArgs::describe(cli::Args<AppsSetupArgs>& a) {
    a.opt(&AppsSetupArgs::worker_id, "worker_id", value_check(ids::parse_worker_id_arg))
        .value_name("WORKER_ID")
        .help("Worker ID (reads from the selected app config if omitted)");
    a.flag(&AppsSetupArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&AppsSetupArgs::plain, "plain").help("Output as tab-separated values with no headers").conflicts_with("json");
    a.command().after_long_help(apps_env_block());
}

namespace {

// The arguments of `apps workflows get`, `pause` and `resume`, with the after-help that a lead
// line and the apps environment block make.
template <class T>
void workflow_key_args(cli::Args<T>& a, std::string_view key_help, std::string_view lead) {
    a.pos(&T::workflow_key, "workflow_key").value_name("WORKFLOW_KEY").help(std::string(key_help))
        .completer(complete_apps_config_ids(completion_cache::Kind::WorkflowKeys))
        .required();
    a.opt(&T::worker_id, "worker_id", value_check(ids::parse_worker_id_arg))
        .value_name("WORKER_ID")
        .help("Worker ID (reads from the selected app config if omitted)");
    a.flag(&T::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&T::plain, "plain").help("Output as tab-separated values with no headers").conflicts_with("json");
    a.command().after_long_help(std::string(lead) + "\n\n" + apps_env_block());
}

}  // namespace

void WorkflowGetArgs::describe(cli::Args<WorkflowGetArgs>& a) {
    workflow_key_args(a, "Workflow key to inspect",
                      "Human output lists the manual input fields; use --json for the raw JSON Schema.");
}

void WorkflowPauseArgs::describe(cli::Args<WorkflowPauseArgs>& a) {
    workflow_key_args(a, "Workflow key to pause or resume",
                      "Pausing blocks new runs, including manual triggers; resuming allows new runs again. Trigger "
                      "deliveries received while paused are dropped, not replayed. Existing runs, including runs "
                      "waiting for input or timers, continue normally.");
}

void WorkflowResumeArgs::describe(cli::Args<WorkflowResumeArgs>& a) { a.flatten(&WorkflowResumeArgs::args); }

void WorkflowsListArgs::describe(cli::Args<WorkflowsListArgs>& a) {
    worker_id_option(a, &WorkflowsListArgs::worker_id, kAppWorkerIdHelp);
    output_flags(a, &WorkflowsListArgs::json, &WorkflowsListArgs::plain);
    a.command().after_long_help(apps_env_block());
}

void WorkflowTriggerArgs::describe(cli::Args<WorkflowTriggerArgs>& a) {
    a.pos(&WorkflowTriggerArgs::workflow_key, "workflow_key")
        .value_name("WORKFLOW_KEY")
        .help("Workflow key to trigger")
        .completer(complete_apps_config_ids(completion_cache::Kind::ManualWorkflowKeys))
        .required();
    a.opt(&WorkflowTriggerArgs::data, "data")
        .free_text()
        .short_name('d')
        .value_name("DATA")
        .help("JSON input data (reads from stdin if not provided and stdin is not a TTY)");
    a.flag(&WorkflowTriggerArgs::wait, "wait")
        .help("Poll until the run succeeds, fails, is cancelled, or starts waiting, then print its status");
    a.opt(&WorkflowTriggerArgs::timeout, "timeout", value_check(parse_duration))
        .value_name("TIMEOUT")
        .help("Stop waiting after this long (e.g. 90s, 10m, 1h) without cancelling the run")
        .requires_arg("wait");
    worker_id_option(a, &WorkflowTriggerArgs::worker_id, kAppWorkerIdHelp);
    output_flags(a, &WorkflowTriggerArgs::json, &WorkflowTriggerArgs::plain);
    a.command().after_long_help(
        "With --wait, the command exits 0 when the run succeeds, 6 when it fails or is cancelled, 7 when it is "
        "waiting for input, an event, or a timer, and 8 when --timeout elapses first. Waiting or timing out does "
        "not cancel the run; pass its run ID to `vlx apps workflows runs get` to check it later.\n\n" +
        apps_env_block());
}

namespace {

// The logical run ID positional of the runs subcommands.
template <class T>
void run_id_positional(cli::Args<T>& a) {
    a.pos(&T::run_id, "run_id", value_check(ids::parse_workflow_run_id_arg))
        .value_name("RUN_ID")
        .help("Logical workflow run ID")
        .completer(complete_apps_config_ids(completion_cache::Kind::WorkflowRunIds))
        .required();
}

template <class T>
cli::ArgRef attempt_option(cli::Args<T>& a) {
    return a.opt(&T::attempt, "attempt", value_check(ids::parse_attempt_run_id_arg))
        .value_name("ATTEMPT_RUN_ID")
        .completer(complete_apps_config_ids(completion_cache::Kind::WorkflowAttemptRunIds));
}

}  // namespace

void WorkflowRunsListArgs::describe(cli::Args<WorkflowRunsListArgs>& a) {
    a.pos(&WorkflowRunsListArgs::workflow_key, "workflow_key")
        .value_name("WORKFLOW_KEY")
        .help("Workflow key to filter by")
        .completer(complete_apps_config_ids(completion_cache::Kind::WorkflowKeys));
    a.opt(&WorkflowRunsListArgs::status, "status", workflow_run_status_value_parser())
        .value_name("STATUS")
        .help("Run status to filter by");
    worker_id_option(a, &WorkflowRunsListArgs::worker_id, kAppWorkerIdHelp);
    a.flatten(&WorkflowRunsListArgs::pagination);
    output_flags(a, &WorkflowRunsListArgs::json, &WorkflowRunsListArgs::plain);
    a.command().after_long_help(apps_env_block());
}

void WorkflowRunGetArgs::describe(cli::Args<WorkflowRunGetArgs>& a) {
    run_id_positional(a);
    worker_id_option(a, &WorkflowRunGetArgs::worker_id, kAppWorkerIdHelp);
    attempt_option(a).help(std::string(kAttemptHelp));
    output_flags(a, &WorkflowRunGetArgs::json, &WorkflowRunGetArgs::plain);
    a.command().after_long_help(apps_env_block());
}

void WorkflowRunLogsArgs::describe(cli::Args<WorkflowRunLogsArgs>& a) {
    run_id_positional(a);
    worker_id_option(a, &WorkflowRunLogsArgs::worker_id, kAppWorkerIdHelp);
    a.flag(&WorkflowRunLogsArgs::follow, "follow")
        .short_name('f')
        .help("Keep streaming logs, across attempts, until the run finishes")
        .conflicts_with({"json", "attempt"});
    attempt_option(a).help(std::string(kAttemptHelp));
    output_flags(a, &WorkflowRunLogsArgs::json, &WorkflowRunLogsArgs::plain, JSON_FLAG_HELP,
                 "Output raw logs without the attempt header");
    a.command().after_long_help(
        "With --follow, the command streams new output and keeps following while the run waits for input, an "
        "event, or a timer. It stops once the run reaches a final status. Human output prints a header when a new "
        "attempt starts; plain output contains only raw logs. Status notices go to stderr in both modes.\n\n" +
        apps_env_block());
}

void WorkflowRunAttemptsArgs::describe(cli::Args<WorkflowRunAttemptsArgs>& a) {
    run_id_positional(a);
    worker_id_option(a, &WorkflowRunAttemptsArgs::worker_id, kAppWorkerIdHelp);
    a.flatten(&WorkflowRunAttemptsArgs::pagination);
    output_flags(a, &WorkflowRunAttemptsArgs::json, &WorkflowRunAttemptsArgs::plain);
    a.command().after_long_help(apps_env_block());
}

void WorkflowRunCancelArgs::describe(cli::Args<WorkflowRunCancelArgs>& a) {
    run_id_positional(a);
    worker_id_option(a, &WorkflowRunCancelArgs::worker_id, kAppWorkerIdHelp);
    a.flag(&WorkflowRunCancelArgs::yes, "yes").help("Skip confirmation prompt");
    output_flags(a, &WorkflowRunCancelArgs::json, &WorkflowRunCancelArgs::plain);
    a.command().after_long_help(apps_env_block());
}

void WorkflowRunsCommand::describe(cli::Args<WorkflowRunsCommand>& a) {
    auto set = a.subcommands(&WorkflowRunsCommand::command);
    set.add<WorkflowRunsListArgs>("list").about("List workflow runs").visible_alias("ls");
    set.add<WorkflowRunGetArgs>("get").about("Get a workflow run");
    set.add<WorkflowRunLogsArgs>("logs").about("Get logs for a workflow run");
    set.add<WorkflowRunAttemptsArgs>("attempts").about("List a workflow run's physical attempts");
    set.add<WorkflowRunCancelArgs>("cancel").about("Cancel a running or waiting workflow run");
}

void WorkflowsCommand::describe(cli::Args<WorkflowsCommand>& a) {
    auto set = a.subcommands(&WorkflowsCommand::command);
    set.add<WorkflowsListArgs>("list").about("List deployed workflows").visible_alias("ls");
    set.add<WorkflowGetArgs>("get").about("Show a workflow's triggers and manual input");
    set.add<WorkflowPauseArgs>("pause").about("Pause a workflow’s triggers, including manual triggers");
    set.add<WorkflowResumeArgs>("resume").about("Resume a workflow’s triggers");
    set.add<WorkflowTriggerArgs>("trigger").about("Trigger a manually runnable workflow");
    set.add<WorkflowRunsCommand>("runs").about("Inspect and cancel workflow runs").subcommand_required();
}

void AppsCommand::describe(cli::Args<AppsCommand>& a) {
    auto set = a.subcommands(&AppsCommand::command);
    set.add<AppsNewArgs>("new").about("Initialize a new app project").alias("init");
    set.add<AppsLinkArgs>("link").about("Link this directory to an existing app");
    set.add<AppsDeployArgs>("deploy").about("Deploy an app (create or update)");
    set.add<AppsSetupArgs>("setup").about("Create or update resources from the latest app deployment");
    set.add<EnvCommand>("env").about("Manage app environment variables").subcommand_required();
    set.add<WorkflowsCommand>("workflows").about("Manage app workflows").subcommand_required();
}

void apply_apps_env_wording(cli::Command& subcommand) {
    const std::string& name = subcommand.name();
    if (name == "set") subcommand.about("Set one or more environment variables for an app");
    if (name == "list") subcommand.about("List environment variables for an app");
    if (name == "unset") subcommand.about("Unset an environment variable for an app");
    subcommand.after_long_help(apps_env_block());
    cli::Arg* worker_id = subcommand.find_arg("worker_id");
    if (worker_id == nullptr) cli::definition_mismatch("worker_id", "apps env " + name + " has no worker ID argument");
    worker_id->help = "The ID of the app's worker (reads from app.json if omitted)";
}

}  // namespace vlx
