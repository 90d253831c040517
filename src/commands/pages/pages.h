// `vlx pages`: get a page as front matter and Markdown, create a page from Markdown, replace a
// page's content, and move a page to the trash, through the public API.
#pragma once

#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/pages/args.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"

namespace vlx::pages {

Status run(const Args& args, const CommandContext& ctx);

// The new page's ID alone (plain), or the whole answer as JSON.
Status print_page_answer(const json::RawValue& answer, OutputMode mode, std::string_view parse_context,
                         std::string_view context);

}  // namespace vlx::pages
