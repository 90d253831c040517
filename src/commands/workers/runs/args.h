// Arguments of `vlx workers runs`: list and logs.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/general_args.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::runs {

// Holds the parsed command line of the two subcommands, one struct each, with Args keeping
// whichever was chosen. The worker ID stays optional in both because the commands resolve it
// together with the project configuration, while a log request carries its run ID.
struct ListArgs {
    std::optional<std::string> worker_id;
    shared::arguments::PaginationArgs pagination;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct LogsArgs {
    std::optional<std::string> worker_id;
    std::string run_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<LogsArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<ListArgs, LogsArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::runs
