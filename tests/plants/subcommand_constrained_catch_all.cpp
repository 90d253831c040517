// expect: the visitor takes a type that is no sub-command \(a catch-all handler such as \[\]\(const auto&\), with a requires clause or without
// A handler of a visit takes exactly one alternative, not every one that fits a constraint: a
// generic lambda asking for an `output` member would take a sub-command added later with --json
// without anyone deciding what it does with it.
#include "commands/workers/runs/args.h"

namespace vlx::workers::runs {

bool wants_json(const Args& args) {
    return args.command.visit(
#ifdef VLX_PLANT
        [](const auto& sub) requires requires { sub.output; } { return sub.output.json; }
#else
        [](const ListArgs& list) { return list.output.json; }, [](const LogsArgs& logs) { return logs.output.json; }
#endif
    );
}

}  // namespace vlx::workers::runs
