/*
 * Binds the `experiments` subcommands to their argument types: each takes one required name, and
 * the one chosen is kept in `command`, which the group's `run` later visits.
 */
#include "commands/experiments/args.h"

namespace vlx::experiments {

void EnableArgs::describe(cli::Args<EnableArgs>& a) {
    a.pos(&EnableArgs::name, "name").value_name("NAME").help("Experiment name").required();
}

void DisableArgs::describe(cli::Args<DisableArgs>& a) {
    a.pos(&DisableArgs::name, "name").value_name("NAME").help("Experiment name").required();
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<EnableArgs>("enable").about("Enable an experiment");
    set.add<DisableArgs>("disable").about("Disable an experiment");
}

}  // namespace vlx::experiments
