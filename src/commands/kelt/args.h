// Arguments of `vlx kelt`.
#pragma once

#include <variant>

#include "cli/command.h"

namespace vlx {

struct KeltCommand {
    std::variant<std::monostate> command;
    static void describe(cli::Args<KeltCommand>& a) { a.subcommands(&KeltCommand::command); }
};

}  // namespace vlx
