// Arguments of `vlx workers capabilities`.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::capabilities {

struct ListArgs {
    // Empty when no ID was typed; run_list then relies on resolve_worker_id and the project
    // config.
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct Args {
    // Each alternative needs a matching handler in run's visit.
    cli::ChosenSubcommand<ListArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::capabilities
