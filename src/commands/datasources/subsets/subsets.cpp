#include "commands/datasources/subsets/subsets.h"

#include <variant>

#include "commands/datasources/subsets/list.h"
#include "util/overloaded.h"

namespace vlx::datasources::subsets {

Status run(const Args& args, const CommandContext& ctx) {
    return std::visit(
        Overloaded{
            [&](const ListArgs& list) { return run_list(list, ctx); },
        },
        args.command);
}

}  // namespace vlx::datasources::subsets
