// `vlx pages edit`: replace a page's content with Markdown (given, or written in the editor).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/context.h"
#include "commands/pages/args.h"
#include "error.h"

namespace vlx::pages {

Status run_edit(const UpdateArgs& args, const CommandContext& ctx);

// The JSON body of `pages edit`: replace the content, allowing deletions only when asked to.
nlohmann::json replace_content_body(const std::string& markdown, bool allow_deleting_content);

}  // namespace vlx::pages
