// Arguments of `vlx vellix-as-code state`: list, show or remove the saved
// states.
#pragma once

#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::vellix_as_code::state {

struct ListArgs {
    // When false, run_list keeps only the states of the workspace that the project configuration
    // resolves to.
    bool all_workspaces = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct ShowArgs {
    std::string name;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ShowArgs>& a);
};

struct RmArgs {
    std::string name;
    // Stands in for the answer to the confirmation prompt in run_rm.
    bool yes = false;
    static void describe(cli::Args<RmArgs>& a);
};

struct Args {
    // The types listed here must match those added in Args::describe.
    cli::ChosenSubcommand<ListArgs, ShowArgs, RmArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::vellix_as_code::state
