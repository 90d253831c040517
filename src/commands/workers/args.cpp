#include "commands/workers/args.h"

#include "commands/shared/completers.h"
#include "cli/help.h"
#include "commands/shared/arg_pieces.h"

namespace vlx {

namespace {

std::string availability_long_about() {
    return "Check Workers availability, your creation permission, membership, and custom block availability in the "
           "current workspace.\n\n"
           "workersAvailability is enabled, not_eligible, paused_by_owner, or paused_by_vellix. "
           "customBlocksAvailability is enabled, not_enabled, or paused_by_vellix. A Vellix pause can affect this "
           "workspace or sandbox creation globally. A custom block pause prevents rendering.\n\n"
           "Plain columns: workersAvailability, canCreateWorker, customBlocksAvailability, membershipType.\n\n"
           "A successful lookup exits 0 for every status, even when you cannot create a Worker.";
}

std::string new_after_help() {
    return cli::HelpBlock()
        .heading("Template Sources:")
        .aligned_rows({{"<id>", "Worker template ID from vellix-cookbook/catalog.json"},
                       {"https://github.com/<owner>/<repo>", "Public GitHub repository"},
                       {"https://github.com/<owner>/<repo>/tree/<ref>/<path>", "Public GitHub repository path"}})
        .section("Workflow template \xE2\x80\x94 warning for agents:")
        .line("The workflow template is in a private, closed alpha with no waitlist.")
        .line("Before using --template workflow, warn the user and confirm their access.")
        .line("Interactive use asks for confirmation unless --user-is-in-workflows-alpha")
        .line("is passed. In non-interactive use, pass the flag after confirming access.")
        .str();
}

}  // namespace

void WorkersAvailabilityArgs::describe(cli::Args<WorkersAvailabilityArgs>& a) {
    output_flags(a, &WorkersAvailabilityArgs::json, &WorkersAvailabilityArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void CapabilitiesListArgs::describe(cli::Args<CapabilitiesListArgs>& a) {
    worker_id_positional(a, &CapabilitiesListArgs::worker_id);
    output_flags(a, &CapabilitiesListArgs::json, &CapabilitiesListArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void CapabilitiesCommand::describe(cli::Args<CapabilitiesCommand>& a) {
    a.subcommands(&CapabilitiesCommand::command)
        .add<CapabilitiesListArgs>("list")
        .about("List capabilities for a worker")
        .visible_alias("ls");
}

void WorkerCreateArgs::describe(cli::Args<WorkerCreateArgs>& a) {
    a.opt(&WorkerCreateArgs::name, "name").value_name("NAME").help("Name for the new worker");
    output_flags(a, &WorkerCreateArgs::json, &WorkerCreateArgs::plain);
}

void WorkerDeleteArgs::describe(cli::Args<WorkerDeleteArgs>& a) {
    worker_id_positional(a, &WorkerDeleteArgs::worker_id);
    a.flag(&WorkerDeleteArgs::yes, "yes").help("Skip confirmation prompt");
    output_flags(a, &WorkerDeleteArgs::json, &WorkerDeleteArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void DeployArgs::describe(cli::Args<DeployArgs>& a) {
    a.opt(&DeployArgs::name, "name")
        .value_name("NAME")
        .help("Name for a new worker (required when creating, forbidden when updating)");
    a.flag(&DeployArgs::local_build, "local_build")
        .help("Build locally and install production dependencies separately for upload");
    a.flag(&DeployArgs::no_git, "no_git").help("Disable git-based file discovery and use filesystem walking");
    a.flag(&DeployArgs::yes, "yes").help("Skip the confirmation prompt for a deploy that may release databases");
    output_flags(a, &DeployArgs::json, &DeployArgs::plain);
}

void WorkerDownloadArgs::describe(cli::Args<WorkerDownloadArgs>& a) {
    worker_id_positional(a, &WorkerDownloadArgs::worker_id, "Worker ID (reads workers.json if omitted)");
    a.opt(&WorkerDownloadArgs::dir, "dir")
        .value_name("DIR")
        .help("Empty or new directory for the downloaded project")
        .required();
    output_flags(a, &WorkerDownloadArgs::json, &WorkerDownloadArgs::plain,
                 "Output the local path and worker identity as JSON", "Output tab-separated values without headers");
    a.command().after_long_help(workers_env_block());
}

void WorkerNewArgs::describe(cli::Args<WorkerNewArgs>& a) {
    using S = WorkerNewArgs;
    a.pos(&S::directory, "directory").value_name("DIRECTORY").help("Directory to create the worker project in");
    a.flag(&S::force, "force").help("Overwrite conflicting files");
    a.flag(&S::git, "git").help("Initialize a git repository").conflicts_with("no_git");
    a.flag(&S::no_git, "no_git").help("Skip git initialization");
    a.flag(&S::install, "install").help("Install dependencies after initialization").conflicts_with("no_install");
    a.flag(&S::no_install, "no_install").help("Skip dependency installation");
    a.opt(&S::template_, "template")
        .value_name("ID_OR_URL")
        .help("Scaffold from a vellix-cookbook template ID or public GitHub repository")
        .completer(complete_worker_templates);
    a.flag(&S::user_is_in_workflows_alpha, "user_is_in_workflows_alpha")
        .help("Confirm workflow alpha access without a prompt");
    a.command().after_long_help(new_after_help());
}

void WorkerExecArgs::describe(cli::Args<WorkerExecArgs>& a) {
    using S = WorkerExecArgs;
    a.pos(&S::key, "key").value_name("KEY").help("Capability key to execute").required();
    a.opt(&S::data, "data")
        .free_text()
        .short_name('d')
        .value_name("DATA")
        .help("JSON input data (reads from stdin if not provided and stdin is not a TTY)");
    a.flag(&S::stream, "stream").help("Stream the output");
    a.flag(&S::local, "local").short_name('l').help("Execute the capability locally using tsx");
    worker_id_option(a, &S::worker_id, "Worker ID (overrides workers.json)");
    a.opt(&S::dotenv, "dotenv")
        .value_name("DOTENV")
        .help("Path to an env file to load (default: .env)")
        .conflicts_with("no_dotenv");
    a.flag(&S::no_dotenv, "no_dotenv").help("Skip loading .env file");
}

void WorkerGetArgs::describe(cli::Args<WorkerGetArgs>& a) {
    worker_id_positional(a, &WorkerGetArgs::worker_id);
    output_flags(a, &WorkerGetArgs::json, &WorkerGetArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WorkerRenameArgs::describe(cli::Args<WorkerRenameArgs>& a) {
    a.pos(&WorkerRenameArgs::name, "name").value_name("NAME").help("New name for the worker").required();
    worker_id_option(a, &WorkerRenameArgs::worker_id, "Worker ID (reads from workers.json if omitted)");
    output_flags(a, &WorkerRenameArgs::json, &WorkerRenameArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WorkersListArgs::describe(cli::Args<WorkersListArgs>& a) {
    output_flags(a, &WorkersListArgs::json, &WorkersListArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WorkerUsageArgs::describe(cli::Args<WorkerUsageArgs>& a) {
    worker_id_positional(a, &WorkerUsageArgs::worker_id);
    a.flag(&WorkerUsageArgs::all, "all")
        .help("Show usage for all workers in the current workspace")
        .conflicts_with("worker_id");
    output_flags(a, &WorkerUsageArgs::json, &WorkerUsageArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WorkersCommand::describe(cli::Args<WorkersCommand>& a) {
    auto set = a.subcommands(&WorkersCommand::command);
    set.add<WorkersAvailabilityArgs>("availability")
        .about("Check workspace Workers availability, creation permission, membership, and custom block availability")
        .long_about(availability_long_about());
    set.add<CustomBlocksCommand>("customblocks").about("Manage custom blocks").subcommand_required();
    set.add<CapabilitiesCommand>("capabilities").about("Inspect worker capabilities").subcommand_required();
    set.add<WorkerCreateArgs>("create").about("Create a worker without deploying");
    set.add<DatabasesCommand>("databases")
        .about("Manage database declarations and bindings")
        .subcommand_required();
    set.add<WorkerDeleteArgs>("delete").about("Delete a worker").visible_alias("rm");
    set.add<DeployArgs>("deploy").about("Deploy a worker (create or update)");
    set.add<WorkerDownloadArgs>("download").about("Download the latest uploaded source into an empty directory");
    set.add<WorkerNewArgs>("new").about("Initialize a new worker project").alias("init");
    set.add<EnvCommand>("env").about("Manage worker environment variables").subcommand_required();
    set.add<WorkerExecArgs>("exec").about("Execute a worker capability");
    set.add<WorkerGetArgs>("get").about("Get a worker by ID");
    set.add<OauthCommand>("oauth").about("Manage OAuth connections for a worker").subcommand_required();
    set.add<WorkerRenameArgs>("rename").about("Rename a worker");
    set.add<WorkersListArgs>("list").about("List all workers in the current workspace").visible_alias("ls");
    set.add<WorkerRunsCommand>("runs").about("Manage worker runs").subcommand_required();
    set.add<SyncCommand>("sync").about("Manage worker syncs").subcommand_required();
    set.add<WorkerUsageArgs>("usage").about("Show current-period AI credit usage for a worker");
    set.add<WebhooksCommand>("webhooks").about("Manage webhook capabilities").subcommand_required();
    set.add<WorkersTuiArgs>("tui").about("Interactive terminal UI").alias("ui");
}

}  // namespace vlx
