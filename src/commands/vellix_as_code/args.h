// Arguments of `vlx vellix-as-code`.
#pragma once

#include <variant>

#include "cli/command.h"

namespace vlx {

struct VacNewArgs {};
struct ApplyArgs {};
struct StateListArgs {};
struct StateShowArgs {};
struct StateRmArgs {};

struct VacStateCommand {
    std::variant<StateListArgs, StateShowArgs, StateRmArgs> command;
    static void describe(cli::Args<VacStateCommand>& a);
};

using VacCommand = std::variant<VacNewArgs, ApplyArgs, StateListArgs, VacStateCommand>;

struct VacArgs {
    VacCommand command;
    static void describe(cli::Args<VacArgs>& a);
};

}  // namespace vlx
