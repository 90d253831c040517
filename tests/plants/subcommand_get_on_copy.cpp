// expect: no matching function for call to .get<0>\(vlx::cli::ChosenSubcommand<
// A copy of a group's parsed sub-command is as closed as the member: std::get by index does not
// reach the alternative, only a visit with a handler for each does.
#include <optional>
#include <string>
#include <variant>

#include "commands/workers/runs/args.h"

namespace vlx::workers::runs {

std::optional<std::string> worker_of(const Args& args) {
    auto picked = args.command;
#ifdef VLX_PLANT
    return std::get<0>(picked).worker_id;
#else
    return picked.visit([](const ListArgs& list) { return list.worker_id; },
                        [](const LogsArgs& logs) { return logs.worker_id; });
#endif
}

}  // namespace vlx::workers::runs
