#include "commands/workers/capabilities/capabilities.h"

#include <variant>

#include "commands/workers/capabilities/list.h"

namespace vlx::workers::capabilities {

Status run(const Args& command, const CommandContext& ctx) {
    return std::visit([&](const ListArgs& args) { return run_list(args, ctx); }, command.command);
}

}  // namespace vlx::workers::capabilities
