#include "commands/apps/args.h"

#include <cstdlib>

#include "cli/help.h"
#include "commands/ids.h"

namespace vlx {

namespace {

constexpr std::string_view kAppsConfig = "Path to app.json config file (same as --apps-config-file)";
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
        .help("Workspace ID (select from signed-in workspaces if omitted)");
    a.command().after_long_help(apps_link_env_block());
}

void AppsSetupArgs::describe(cli::Args<AppsSetupArgs>& a) {
    a.opt(&AppsSetupArgs::worker_id, "worker_id", value_check(ids::parse_worker_id_arg))
        .value_name("WORKER_ID")
        .help("Worker ID (reads from the selected app config if omitted)");
    a.flag(&AppsSetupArgs::json, "json").help("Output as JSON");
    a.flag(&AppsSetupArgs::plain, "plain").help("Output as tab-separated values with no headers").conflicts_with("json");
    a.command().after_long_help(apps_env_block());
}

void WorkflowRunsListArgs::describe(cli::Args<WorkflowRunsListArgs>& a) {
    a.opt(&WorkflowRunsListArgs::status, "status", workflow_run_status_value_parser())
        .value_name("STATUS")
        .help("Run status to filter by");
    a.flatten(&WorkflowRunsListArgs::pagination);
}

void WorkflowRunAttemptsArgs::describe(cli::Args<WorkflowRunAttemptsArgs>& a) {
    a.flatten(&WorkflowRunAttemptsArgs::pagination);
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
    set.add<WorkflowsGetArgs>("get").about("Show a workflow's triggers and manual input");
    set.add<WorkflowsPauseArgs>("pause").about("Pause a workflow’s triggers, including manual triggers");
    set.add<WorkflowsResumeArgs>("resume").about("Resume a workflow’s triggers");
    set.add<WorkflowsTriggerArgs>("trigger").about("Trigger a manually runnable workflow");
    set.add<WorkflowRunsCommand>("runs").about("Inspect and cancel workflow runs").subcommand_required();
}

void AppsCommand::describe(cli::Args<AppsCommand>& a) {
    auto set = a.subcommands(&AppsCommand::command);
    set.add<AppsNewArgs>("new").about("Initialize a new app project").alias("init");
    set.add<AppsLinkArgs>("link").about("Link this directory to an existing app");
    set.add<AppsDeployArgs>("deploy").about("Deploy an app (create or update)").after_long_help(apps_env_block());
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
