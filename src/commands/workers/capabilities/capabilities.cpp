/*
 * Passes the chosen capabilities subcommand to its handler; a single lambda is enough while list
 * is the only alternative.
 */
#include "commands/workers/capabilities/capabilities.h"

#include "commands/workers/capabilities/list.h"

namespace vlx::workers::capabilities {

Status run(const Args& command, const CommandContext& ctx) {
    return command.command.visit([&](const ListArgs& args) { return run_list(args, ctx); });
}

}  // namespace vlx::workers::capabilities
