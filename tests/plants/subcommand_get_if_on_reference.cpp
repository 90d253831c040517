// expect: no matching function for call to .get_if<0>\(const vlx::cli::ChosenSubcommand<
// A reference to a group's parsed sub-command gives no std::get_if: only a visit with a handler
// for each alternative reaches it.
#include <variant>

#include "commands/workers/runs/args.h"

namespace vlx::workers::runs {

bool lists(const Args& args) {
    const auto& chosen = args.command;
#ifdef VLX_PLANT
    return std::get_if<0>(&chosen) != nullptr;
#else
    return chosen.visit([](const ListArgs&) { return true; }, [](const LogsArgs&) { return false; });
#endif
}

}  // namespace vlx::workers::runs
