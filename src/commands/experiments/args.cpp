#include "commands/experiments/args.h"

namespace vlx {

void ExperimentsEnable::describe(cli::Args<ExperimentsEnable>& a) {
    a.pos(&ExperimentsEnable::name, "name").value_name("NAME").help("Experiment name").required();
}

void ExperimentsDisable::describe(cli::Args<ExperimentsDisable>& a) {
    a.pos(&ExperimentsDisable::name, "name").value_name("NAME").help("Experiment name").required();
}

void ExperimentsCommand::describe(cli::Args<ExperimentsCommand>& a) {
    auto set = a.subcommands(&ExperimentsCommand::command);
    set.add<ExperimentsEnable>("enable").about("Enable an experiment");
    set.add<ExperimentsDisable>("disable").about("Disable an experiment");
}

}  // namespace vlx
