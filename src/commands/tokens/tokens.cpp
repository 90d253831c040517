#include "commands/tokens/tokens.h"

#include <variant>

#include "commands/tokens/rotate.h"
#include "util/overloaded.h"

namespace vlx::tokens {

Status run(const Args& args, const CommandContext& ctx) {
    return std::visit(
        Overloaded{
            [&](const RotateArgs& rotate) { return run_rotate(rotate, ctx); },
        },
        args.command);
}

}  // namespace vlx::tokens
