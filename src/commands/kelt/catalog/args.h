// Arguments of `vlx kelt catalog`: the listing, by itself or through `list`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/kelt/value_sets.h"
#include "commands/shared/arguments/output_args.h"
#include "util/overloaded.h"

namespace vlx::kelt::catalog {

struct ListArgs {
    std::vector<CatalogKind> kinds;
    bool include_archived = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

// `vlx kelt catalog` lists by itself or through `list`: its own options
// (`list_args`) and a subcommand exclude each other.
struct Args {
    std::optional<cli::ChosenSubcommand<ListArgs>> command;
    ListArgs list_args;
    static void describe(cli::Args<Args>& a);

    // The listing asked for, whichever way it was written.
    const ListArgs& listing() const {
        if (!command) return list_args;
        return command->visit(Overloaded{
            [](const ListArgs& list) -> const ListArgs& { return list; },
        });
    }
};

}  // namespace vlx::kelt::catalog
