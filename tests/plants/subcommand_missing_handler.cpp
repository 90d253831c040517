// expect: the visitor has no handler \(or more than one that fits\) for a sub-command
// A visit of a group's parsed sub-command has a handler for every alternative; the compiler names
// the one left out (here `LogsArgs`, in the instantiation of `VisitorHandles`).
#include "commands/workers/runs/args.h"

namespace vlx::workers::runs {

bool lists(const Args& args) {
    return args.command.visit([](const ListArgs&) { return true; }
#ifndef VLX_PLANT
                              ,
                              [](const LogsArgs&) { return false; }
#endif
    );
}

}  // namespace vlx::workers::runs
