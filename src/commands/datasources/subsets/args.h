// Arguments of `vlx datasources subsets`: list the Kelt subsets of a data
// source's views.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::datasources::subsets {

struct ListArgs {
    std::string data_source_id;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

using Command = cli::ChosenSubcommand<ListArgs>;

struct Args {
    Command command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::datasources::subsets
