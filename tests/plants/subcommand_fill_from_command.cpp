// expect: FillChosen::fresh\(.*is private within this context
// Only the parser puts an alternative into a parsed sub-command: a command cannot fill it with
// another one, or reset the choice, through the parser's way in.
#include "commands/workers/runs/args.h"

namespace vlx::workers::runs {

bool lists(Args& args) {
#ifdef VLX_PLANT
    cli::detail::FillChosen::fresh<ListArgs>(args.command);
#endif
    return args.command.visit([](const ListArgs&) { return true; }, [](const LogsArgs&) { return false; });
}

}  // namespace vlx::workers::runs
