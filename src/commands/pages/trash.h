// `vlx pages trash`: move a page to the trash, once confirmed.
#pragma once

#include "commands/context.h"
#include "commands/pages/args.h"
#include "error.h"

namespace vlx::pages {

Status run_trash(const TrashArgs& args, const CommandContext& ctx);

}  // namespace vlx::pages
