#include "commands/vellix_as_code/args.h"

namespace vlx {

void VacStateCommand::describe(cli::Args<VacStateCommand>& a) {
    auto set = a.subcommands(&VacStateCommand::command);
    set.add<StateListArgs>("list");
    set.add<StateShowArgs>("show");
    set.add<StateRmArgs>("rm");
    a.command().subcommand_required();
}

void VacArgs::describe(cli::Args<VacArgs>& a) {
    auto set = a.subcommands(&VacArgs::command);
    set.add<VacNewArgs>("new").visible_alias("create");
    set.add<ApplyArgs>("apply");
    set.add<StateListArgs>("list").visible_alias("ls");
    set.add<VacStateCommand>("state");
    a.command().subcommand_required();
}

}  // namespace vlx
