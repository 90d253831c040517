// `vlx pages get`: a page as front matter and Markdown, or both answers as JSON.
#pragma once

#include "commands/context.h"
#include "commands/pages/args.h"
#include "error.h"

namespace vlx::pages {

Status run_get(const GetArgs& args, const CommandContext& ctx);

}  // namespace vlx::pages
