// expect: use of deleted function .*ChosenSubcommand<A>::operator=
// A parsed sub-command is not assigned to: neither a fresh one (which resets the choice to the
// first alternative) nor another command line's goes in its place.
#include "commands/workers/runs/args.h"

namespace vlx::workers::runs {

bool lists(Args& args, const Args& other) {
#ifdef VLX_PLANT
    args.command = {};
    args.command = other.command;
#else
    (void)other;
#endif
    return args.command.visit([](const ListArgs&) { return true; }, [](const LogsArgs&) { return false; });
}

}  // namespace vlx::workers::runs
