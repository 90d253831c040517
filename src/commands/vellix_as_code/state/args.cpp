#include "commands/vellix_as_code/state/args.h"

namespace vlx {

void StateListArgs::describe(cli::Args<StateListArgs>& a) {
    a.flag(&StateListArgs::all_workspaces, "all_workspaces")
        .help("List states for every workspace in the current environment");
    a.flag(&StateListArgs::json, "json").conflicts_with("plain");
    a.flag(&StateListArgs::plain, "plain").help("Output as tab-separated values").conflicts_with("json");
}

void StateShowArgs::describe(cli::Args<StateShowArgs>& a) {
    a.pos(&StateShowArgs::name, "name").value_name("NAME").help("Name of the saved state").required();
    a.flag(&StateShowArgs::json, "json").help("Output the full state file as JSON").conflicts_with("plain");
    a.flag(&StateShowArgs::plain, "plain").help("Output as tab-separated values").conflicts_with("json");
}

void StateRmArgs::describe(cli::Args<StateRmArgs>& a) {
    a.pos(&StateRmArgs::name, "name").value_name("NAME").help("Name of the saved state").required();
    a.flag(&StateRmArgs::yes, "yes").help("Skip confirmation prompt");
}

void VacStateCommand::describe(cli::Args<VacStateCommand>& a) {
    auto set = a.subcommands(&VacStateCommand::command);
    set.add<StateListArgs>("list").visible_alias("ls");
    set.add<StateShowArgs>("show").about("Show a saved state");
    set.add<StateRmArgs>("rm").about("Remove a saved state");
    a.command().subcommand_required();
}

}  // namespace vlx
