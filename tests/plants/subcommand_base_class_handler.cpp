// expect: a handler of the visitor takes a type that is no sub-command \(a base that several share
// A handler of a visit takes exactly one alternative, not a base that several derive from: a new
// sub-command deriving from it would be taken without anyone deciding what it does.
#include <string>

#include "cli/chosen_subcommand.h"
#include "util/overloaded.h"

namespace vlx::plant {

struct WithWorker {
    std::string worker_id;
};
struct ListArgs : WithWorker {};
struct LogsArgs : WithWorker {
    std::string run_id;
};
struct Args {
    cli::ChosenSubcommand<ListArgs, LogsArgs> command;
};

std::string worker_of(const Args& args) {
    return args.command.visit(Overloaded{
#ifdef VLX_PLANT
        [](const WithWorker& sub) { return sub.worker_id; },
#else
        [](const ListArgs& list) { return list.worker_id; },
        [](const LogsArgs& logs) { return logs.worker_id; },
#endif
    });
}

}  // namespace vlx::plant
