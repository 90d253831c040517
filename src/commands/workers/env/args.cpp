#include "commands/workers/env/args.h"

#include "cli/help.h"
#include "commands/shared/arg_pieces.h"

namespace vlx {

std::string workers_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"},
                       {"VELLIX_BASE_URL", "Base URL for workers requests (default varies by --env)"},
                       {"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"VELLIX_WORKERS_CONFIG_FILE", "Path to workers.json config file (same as --workers-config-file)"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to operate on (overrides config default)"}})
        .str();
}

void EnvSetArgs::describe(cli::Args<EnvSetArgs>& a) {
    worker_id_option(a, &EnvSetArgs::worker_id);
    a.pos(&EnvSetArgs::vars, "vars")
        .value_name("VARS")
        .help("Environment variable key-value pairs (KEY=VALUE)")
        .required();
    a.command().after_long_help(workers_env_block());
}

void EnvListArgs::describe(cli::Args<EnvListArgs>& a) {
    worker_id_positional(a, &EnvListArgs::worker_id);
    output_flags(a, &EnvListArgs::json, &EnvListArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void EnvUnsetArgs::describe(cli::Args<EnvUnsetArgs>& a) {
    worker_id_option(a, &EnvUnsetArgs::worker_id);
    a.pos(&EnvUnsetArgs::key, "key").value_name("KEY").help("The environment variable key to unset").required();
    a.command().after_long_help(workers_env_block());
}

void EnvPullArgs::describe(cli::Args<EnvPullArgs>& a) {
    worker_id_positional(a, &EnvPullArgs::worker_id);
    a.pos(&EnvPullArgs::file, "file").value_name("FILE").help("Path to the .env file to write").default_value(".env");
    a.flag(&EnvPullArgs::no_file, "no_file")
        .help("Print env vars to stdout instead of writing to a file")
        .conflicts_with("file");
    a.flag(&EnvPullArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(workers_env_block());
}

void EnvPushArgs::describe(cli::Args<EnvPushArgs>& a) {
    worker_id_positional(a, &EnvPushArgs::worker_id);
    a.pos(&EnvPushArgs::file, "file").value_name("FILE").help("Path to the .env file to read").default_value(".env");
    a.flag(&EnvPushArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(workers_env_block());
}

void EnvCommand::describe(cli::Args<EnvCommand>& a) {
    auto set = a.subcommands(&EnvCommand::command);
    set.add<EnvSetArgs>("set").about("Set one or more environment variables for a worker");
    set.add<EnvListArgs>("list").about("List environment variables for a worker").visible_alias("ls");
    set.add<EnvUnsetArgs>("unset")
        .about("Unset an environment variable for a worker")
        .visible_alias("delete")
        .visible_alias("rm");
    set.add<EnvPullArgs>("pull").about("Pull remote environment variables into a local .env file");
    set.add<EnvPushArgs>("push").about("Push local .env file to remote environment variables");
}

}  // namespace vlx
