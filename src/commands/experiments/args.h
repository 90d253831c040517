// Arguments of `vlx experiments`: enable or disable an experiment by name.
#pragma once

#include <string>

#include "cli/command.h"

namespace vlx::experiments {

struct EnableArgs {
    std::string name;
    static void describe(cli::Args<EnableArgs>& a);
};
struct DisableArgs {
    std::string name;
    static void describe(cli::Args<DisableArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<EnableArgs, DisableArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::experiments
