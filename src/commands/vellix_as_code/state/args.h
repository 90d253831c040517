// Arguments of `vlx vellix-as-code state`: list, show or remove the saved
// states.
#pragma once

#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

struct StateListArgs {
    bool all_workspaces = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<StateListArgs>& a);
};

struct StateShowArgs {
    std::string name;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<StateShowArgs>& a);
};

struct StateRmArgs {
    std::string name;
    bool yes = false;
    static void describe(cli::Args<StateRmArgs>& a);
};

struct VacStateCommand {
    std::variant<StateListArgs, StateShowArgs, StateRmArgs> command;
    static void describe(cli::Args<VacStateCommand>& a);
};

}  // namespace vlx
