/*
 * Declares the command line of the `state` commands. Args::describe registers the subcommands, and
 * each of those has its own describe function that binds parsed values to the fields of its
 * struct. The choice lands in Args::command, which run() in state.cpp later visits.
 */
#include "commands/vellix_as_code/state/args.h"

namespace vlx::vellix_as_code::state {

void ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flag(&ListArgs::all_workspaces, "all_workspaces")
        .help("List states for every workspace in the current environment");
    a.flatten(&ListArgs::output,
              shared::arguments::OutputArgs::with_help({.json = "", .plain = "Output as tab-separated values"}));
}

void ShowArgs::describe(cli::Args<ShowArgs>& a) {
    a.pos(&ShowArgs::name, "name").value_name("NAME").help("Name of the saved state").required();
    a.flatten(&ShowArgs::output, shared::arguments::OutputArgs::with_help({.json = "Output the full state file as JSON",
                                                                           .plain = "Output as tab-separated values"}));
}

void RmArgs::describe(cli::Args<RmArgs>& a) {
    a.pos(&RmArgs::name, "name").value_name("NAME").help("Name of the saved state").required();
    a.flag(&RmArgs::yes, "yes").help("Skip confirmation prompt");
}

void Args::describe(cli::Args<Args>& a) {
    // Each type added to this set must also be a parameter of ChosenSubcommand in args.h and have
    // a case in run().
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").visible_alias("ls");
    set.add<ShowArgs>("show").about("Show a saved state");
    set.add<RmArgs>("rm").about("Remove a saved state");
    // A bare `state` is refused here, so run() can count on a choice being present.
    a.command().subcommand_required();
}

}  // namespace vlx::vellix_as_code::state
