/*
 * Declares the capabilities group, whose one subcommand is list. The parsed choice lands in
 * Args::command, which run then visits.
 */
#include "commands/workers/capabilities/args.h"

#include "commands/shared/arguments/arg_pieces.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::capabilities {

void ListArgs::describe(cli::Args<ListArgs>& a) {
    // The ID may be omitted.
    shared::arguments::worker_id_positional(a, &ListArgs::worker_id);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    a.subcommands(&Args::command).add<ListArgs>("list").about("List capabilities for a worker").visible_alias("ls");
}

}  // namespace vlx::workers::capabilities
