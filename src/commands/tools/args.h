// Arguments of `vlx tools`: call a tool, describe it, or list the tools.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::tools {

struct CallArgs {
    std::optional<std::string> name;
    std::optional<std::string> data;
    bool help = false;
    bool json = false;
    static void describe(cli::Args<CallArgs>& a);
};

struct ListArgs {
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<CallArgs, tools::ListArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::tools
