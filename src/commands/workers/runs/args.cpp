/*
 * Declares the command line for listing a worker's runs and for reading one run's logs, binding
 * each argument to a struct field.
 */
#include "commands/workers/runs/args.h"

#include "commands/shared/arguments/arg_pieces.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::runs {

void ListArgs::describe(cli::Args<ListArgs>& a) {
    // The worker is a positional here, but an option for `logs`, whose positional is the run ID.
    shared::arguments::worker_id_positional(a, &ListArgs::worker_id);
    a.flatten(&ListArgs::pagination);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void LogsArgs::describe(cli::Args<LogsArgs>& a) {
    shared::arguments::worker_id_option(a, &LogsArgs::worker_id);
    // The given parser handles the text during argument parsing, before any run function sees the
    // ID.
    a.pos(&LogsArgs::run_id, "run_id", shared::ids::parse_run_id_arg)
        .value_name("RUN_ID")
        .help("The ID of the run")
        .required();
    a.flatten(&LogsArgs::output);
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List runs for a worker").visible_alias("ls");
    set.add<LogsArgs>("logs").about("Get logs for a worker run");
}

}  // namespace vlx::workers::runs
