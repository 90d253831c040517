#include "commands/workers/runs/args.h"

#include "commands/shared/arg_pieces.h"
#include "commands/workers/env/args.h"

namespace vlx {

void WorkerRunsListArgs::describe(cli::Args<WorkerRunsListArgs>& a) {
    worker_id_positional(a, &WorkerRunsListArgs::worker_id);
    a.flatten(&WorkerRunsListArgs::pagination);
    output_flags(a, &WorkerRunsListArgs::json, &WorkerRunsListArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WorkerRunsLogsArgs::describe(cli::Args<WorkerRunsLogsArgs>& a) {
    worker_id_option(a, &WorkerRunsLogsArgs::worker_id);
    a.pos(&WorkerRunsLogsArgs::run_id, "run_id", value_check(ids::parse_run_id_arg))
        .value_name("RUN_ID")
        .help("The ID of the run")
        .required();
    output_flags(a, &WorkerRunsLogsArgs::json, &WorkerRunsLogsArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WorkerRunsCommand::describe(cli::Args<WorkerRunsCommand>& a) {
    auto set = a.subcommands(&WorkerRunsCommand::command);
    set.add<WorkerRunsListArgs>("list").about("List runs for a worker").visible_alias("ls");
    set.add<WorkerRunsLogsArgs>("logs").about("Get logs for a worker run");
}

}  // namespace vlx
