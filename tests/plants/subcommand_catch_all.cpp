// expect: the visitor takes a type that is no sub-command \(a catch-all handler
// A visit of a group's parsed sub-command names each alternative: a catch-all handler would take
// a sub-command added later without anyone deciding what it does.
#include "commands/workers/runs/args.h"
#include "util/overloaded.h"

namespace vlx::workers::runs {

bool lists(const Args& args) {
    return args.command.visit(Overloaded{
        [](const ListArgs&) { return true; },
#ifdef VLX_PLANT
        [&](const auto&) { return false; },
#else
        [](const LogsArgs&) { return false; },
#endif
    });
}

}  // namespace vlx::workers::runs
