#include "commands/workers/customblocks/customblocks.h"

#include <variant>

#include "commands/workers/customblocks/dev_shell.h"
#include "commands/workers/customblocks/make.h"
#include "commands/workers/customblocks/quickstart.h"
#include "commands/workers/customblocks/sample.h"
#include "util/overloaded.h"

namespace vlx {

Status run_custom_blocks_command(const CustomBlocksCommand& command, const CommandContext& ctx) {
    return std::visit(
        Overloaded{
            [&](const CustomBlocksQuickstartArgs& args) { return run_custom_block_quickstart(args, ctx); },
            [&](const CustomBlocksDevArgs& args) { return run_custom_block_dev(args); },
            [&](const CustomBlocksMakeArgs& args) { return run_custom_block_make(args, ctx); },
            [&](const CustomBlocksSampleArgs& args) { return run_custom_block_sample(args, ctx); },
        },
        command.command);
}

}  // namespace vlx
