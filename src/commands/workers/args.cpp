#include "commands/workers/args.h"

#include "commands/value_sets.h"

namespace vlx {

void CustomBlocksMakeArgs::describe(cli::Args<CustomBlocksMakeArgs>& a) {
    a.opt(&CustomBlocksMakeArgs::target, "target", value_check(parse_id_or_url_arg))
        .value_name("ID_OR_URL")
        .help("Page or block ID or URL to receive or configure the instance");
    a.opt(&CustomBlocksMakeArgs::key, "key").value_name("KEY").help("Deployed custom block capability key");
    a.opt(&CustomBlocksMakeArgs::bindings, "bindings")
        .value_name("JSON|@PATH")
        .help("Instance bindings as a JSON array or @path; [] clears existing overrides");
    a.opt(&CustomBlocksMakeArgs::vellix_version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
    a.flag(&CustomBlocksMakeArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&CustomBlocksMakeArgs::plain, "plain").help("Output as tab-separated values with no headers");
}

void CustomBlocksSampleArgs::describe(cli::Args<CustomBlocksSampleArgs>& a) {
    using S = CustomBlocksSampleArgs;
    a.pos(&S::id, "id", value_check(ids::parse_database_or_data_source_id_arg))
        .value_name("ID_OR_URL")
        .help("Data source ID, database ID, or Vellix URL")
        .required();
    a.opt(&S::limit, "limit", value_check(parse_sample_limit_arg))
        .value_name("LIMIT")
        .help("Maximum number of sample rows to include (1-50)")
        .default_value("10");
    a.flag(&S::schema_only, "schema_only")
        .help("Sample the schema only, without rows")
        .conflicts_with({"row_only", "limit", "sort", "filter", "filter_file"});
    a.flag(&S::row_only, "row_only").help("Sample rows only, without the schema");
    a.opt(&S::sort, "sort", value_check(ids::parse_sort_arg))
        .short_name('s')
        .value_name("SPEC")
        .help("Sort by `<property> [asc|desc]` (default asc). Repeat for multiple sorts; order matters");
    a.opt(&S::filter, "filter")
        .value_name("JSON")
        .help("Raw Vellix filter JSON passed through verbatim")
        .conflicts_with("filter_file");
    a.opt(&S::filter_file, "filter_file")
        .value_name("PATH")
        .help("Path to a file containing raw Vellix filter JSON. Use `-` for stdin");
    a.opt(&S::out, "out")
        .value_name("FILE")
        .help("Target file for the local JSON data source (default: data/<key>.json)");
    a.flag(&S::overwrite, "overwrite").help("Overwrite the target file instead of appending or erroring");
    a.opt(&S::vellix_version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
}

void CustomBlocksCommand::describe(cli::Args<CustomBlocksCommand>& a) {
    auto set = a.subcommands(&CustomBlocksCommand::command);
    set.add<CustomBlocksQuickstartArgs>("quickstart").about("Build a template worker and download its source project");
    set.add<CustomBlocksDevArgs>("dev").about("Run a local dev shell for the custom blocks in a worker");
    set.add<CustomBlocksMakeArgs>("make").about("Create or configure an instance of a deployed custom block");
    set.add<CustomBlocksSampleArgs>("sample").about("Sample a data source into a local JSON data source file");
}

void CapabilitiesCommand::describe(cli::Args<CapabilitiesCommand>& a) {
    a.subcommands(&CapabilitiesCommand::command)
        .add<CapabilitiesListArgs>("list")
        .about("List capabilities for a worker")
        .visible_alias("ls");
}

void DatabasesCommand::describe(cli::Args<DatabasesCommand>& a) {
    auto set = a.subcommands(&DatabasesCommand::command);
    set.add<DatabasesListArgs>("list");
    set.add<DatabasesAttachArgs>("attach");
    set.add<DatabasesDetachArgs>("detach");
}

void OauthCommand::describe(cli::Args<OauthCommand>& a) {
    auto set = a.subcommands(&OauthCommand::command);
    set.add<OauthStartArgs>("start");
    set.add<OauthTokenArgs>("token");
    set.add<OauthShowRedirectUrlArgs>("show-redirect-url");
}

void WebhooksCommand::describe(cli::Args<WebhooksCommand>& a) {
    a.subcommands(&WebhooksCommand::command).add<WebhooksListArgs>("list");
}

void WorkerRunsListArgs::describe(cli::Args<WorkerRunsListArgs>& a) { a.flatten(&WorkerRunsListArgs::pagination); }

void WorkerRunsCommand::describe(cli::Args<WorkerRunsCommand>& a) {
    auto set = a.subcommands(&WorkerRunsCommand::command);
    set.add<WorkerRunsListArgs>("list").about("List runs for a worker").visible_alias("ls");
    set.add<WorkerRunsLogsArgs>("logs");
}

void SyncStateCommand::describe(cli::Args<SyncStateCommand>& a) {
    auto set = a.subcommands(&SyncStateCommand::command);
    set.add<SyncStateGetArgs>("get").about("Get sync state, including cursor and stats");
    set.add<SyncStateResetArgs>("reset").about("Reset syncable state, clearing the cursor and stats");
}

void SyncCommand::describe(cli::Args<SyncCommand>& a) {
    auto set = a.subcommands(&SyncCommand::command);
    set.add<SyncPauseArgs>("pause").about("Pause a sync");
    set.add<SyncResumeArgs>("resume").about("Resume a sync");
    set.add<SyncTriggerArgs>("trigger").about("Trigger a syncable capability to run now, bypassing schedule");
    set.add<SyncStateCommand>("state").about("Manage syncable capability state").subcommand_required();
    set.add<SyncStatusArgs>("status").about("Show status for a worker's syncable capabilities");
    set.add<DryRunArgs>("dry-run").about("Execute a syncable capability without writing to the target").hidden();
    set.add<ForceRunArgs>("force-run")
        .about("Force-run a syncable capability immediately, bypassing the schedule")
        .hidden();
}

void WorkersCommand::describe(cli::Args<WorkersCommand>& a) {
    auto set = a.subcommands(&WorkersCommand::command);
    set.add<WorkersAvailabilityArgs>("availability");
    set.add<CustomBlocksCommand>("customblocks").subcommand_required();
    set.add<CapabilitiesCommand>("capabilities").subcommand_required();
    set.add<WorkersCreateArgs>("create").about("Create a worker without deploying");
    set.add<DatabasesCommand>("databases").subcommand_required();
    set.add<WorkerDeleteArgs>("delete").visible_alias("rm");
    set.add<DeployArgs>("deploy");
    set.add<WorkerDownloadArgs>("download").about("Download the latest uploaded source into an empty directory");
    set.add<WorkersNewArgs>("new").about("Initialize a new worker project").alias("init");
    set.add<EnvCommand>("env").about("Manage worker environment variables").subcommand_required();
    set.add<WorkerExecArgs>("exec");
    set.add<WorkerGetArgs>("get");
    set.add<OauthCommand>("oauth").subcommand_required();
    set.add<WorkerRenameArgs>("rename");
    set.add<WorkersListArgs>("list").about("List all workers in the current workspace").visible_alias("ls");
    set.add<WorkerRunsCommand>("runs").subcommand_required();
    set.add<SyncCommand>("sync").about("Manage worker syncs").subcommand_required();
    set.add<WorkerUsageArgs>("usage").about("Show current-period AI credit usage for a worker");
    set.add<WebhooksCommand>("webhooks").subcommand_required();
    set.add<WorkersTuiArgs>("tui").about("Interactive terminal UI").alias("ui");
}

}  // namespace vlx
