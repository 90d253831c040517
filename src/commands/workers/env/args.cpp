/*
 * Declares the command line of the env subcommands: each describe binds the fields of its struct
 * to options, positionals and flags, and Args::describe ties the structs to subcommand names.
 * Values are only collected here; their content is checked when the command runs.
 */
#include "commands/workers/env/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/arg_pieces.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::env {

// The worker ID is an option here because the positionals are taken by the variables; list, pull
// and push take it as a positional.
void SetArgs::describe(cli::Args<SetArgs>& a) {
    shared::arguments::worker_id_option(a, &SetArgs::worker_id);
    // At least one pair is required. The KEY=VALUE form is not enforced here; parse_assignment
    // does that.
    a.pos(&SetArgs::vars, "vars")
        .value_name("VARS")
        .help("Environment variable key-value pairs (KEY=VALUE)")
        .required();
    a.command().after_long_help(env_block());
}

void ListArgs::describe(cli::Args<ListArgs>& a) {
    shared::arguments::worker_id_positional(a, &ListArgs::worker_id);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void UnsetArgs::describe(cli::Args<UnsetArgs>& a) {
    shared::arguments::worker_id_option(a, &UnsetArgs::worker_id);
    a.pos(&UnsetArgs::key, "key").value_name("KEY").help("The environment variable key to unset").required();
    a.command().after_long_help(env_block());
}

void PullArgs::describe(cli::Args<PullArgs>& a) {
    shared::arguments::worker_id_positional(a, &PullArgs::worker_id);
    a.pos(&PullArgs::file, "file").value_name("FILE").help("Path to the .env file to write").default_value(".env");
    // A file and --no-file cannot be given together. The default ".env" still fills the field, so
    // run_pull tests no_file before it looks at the path.
    a.flag(&PullArgs::no_file, "no_file")
        .help("Print env vars to stdout instead of writing to a file")
        .conflicts_with("file");
    a.flag(&PullArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(env_block());
}

void PushArgs::describe(cli::Args<PushArgs>& a) {
    shared::arguments::worker_id_positional(a, &PushArgs::worker_id);
    a.pos(&PushArgs::file, "file").value_name("FILE").help("Path to the .env file to read").default_value(".env");
    a.flag(&PushArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    // Each type added here must also be an alternative of Args::command and have a case in run.
    // Aliases lead to the same struct, so "rm" and "delete" arrive as UnsetArgs.
    auto set = a.subcommands(&Args::command);
    set.add<SetArgs>("set").about("Set one or more environment variables for a worker");
    set.add<ListArgs>("list").about("List environment variables for a worker").visible_alias("ls");
    set.add<UnsetArgs>("unset")
        .about("Unset an environment variable for a worker")
        .visible_alias("delete")
        .visible_alias("rm");
    set.add<PullArgs>("pull").about("Pull remote environment variables into a local .env file");
    set.add<PushArgs>("push").about("Push local .env file to remote environment variables");
}

}  // namespace vlx::workers::env
