/*
 * Declares the command line of the subsets group: its list subcommand, also reachable as ls, with
 * the arguments and long help of that subcommand.
 */
#include "commands/datasources/subsets/args.h"

#include <string>

#include "cli/help.h"
#include "commands/datasources/args_common.h"
#include "commands/shared/arguments/public_api_args.h"

namespace vlx::datasources::subsets {

namespace {

// Text appears in the order of the calls, so the environment rows have to be appended last to
// close the help. The state words explained here have to match the values that the STATE column
// prints.
std::string help_block() {
    cli::HelpBlock block;
    block.heading("Examples:")
        .line("vlx datasources subsets list 6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c")
        .line("vlx datasources subsets ls 6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c --json")
        .section("States:")
        .line("incomplete   No full sync has finished since the subset last changed.")
        .line("fits         Every row that matches the subset filter synced.")
        .line("spills       More rows match than the limit allows; ROWS shows how many synced.")
        .line("unsupported  The subset can't sync, so the sync skips the view. See --json.")
        .section("Notes:")
        .line("Row counts are empty while a view is incomplete. --json also includes each")
        .line("view's stored filter, which uses the data source's property IDs.")
        .line(KELT_ALPHA_NOTE);
    append_kelt_env_rows(block);
    return block.str();
}

}  // namespace

void ListArgs::describe(cli::Args<ListArgs>& a) {
    add_data_source_id_arg(a, &ListArgs::data_source_id);
    shared::arguments::add_version_arg(a, &ListArgs::vellix_version);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(help_block());
}

void Args::describe(cli::Args<Args>& a) {
    a.subcommands(&Args::command)
        .add<ListArgs>("list")
        .about("List each view's Kelt subset and sync state")
        .visible_alias("ls");
    // Without this, the group could be given with no subcommand, and the code that visits the
    // chosen one would have nothing to run.
    a.command().subcommand_required();
}

}  // namespace vlx::datasources::subsets
