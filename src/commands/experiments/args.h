// Arguments of `vlx experiments`: enable or disable an experiment by name.
#pragma once

#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

struct ExperimentsEnable {
    std::string name;
    static void describe(cli::Args<ExperimentsEnable>& a);
};
struct ExperimentsDisable {
    std::string name;
    static void describe(cli::Args<ExperimentsDisable>& a);
};

struct ExperimentsCommand {
    std::variant<ExperimentsEnable, ExperimentsDisable> command;
    static void describe(cli::Args<ExperimentsCommand>& a);
};

}  // namespace vlx
