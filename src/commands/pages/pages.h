// `vlx pages`: get a page as front matter and Markdown, create a page from Markdown, replace a
// page's content, and move a page to the trash, through the public API.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/context.h"
#include "commands/pages/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::pages {

Status run(const Args& args, const CommandContext& ctx);

// The JSON body of `pages create`: the Markdown, the title property when there is a title, and
// the parent when one is given.
nlohmann::json create_page_body(const std::string& markdown, const std::optional<std::string>& title,
                                const std::optional<PageParent>& parent);

// The JSON body of `pages edit`: replace the content, allowing deletions only when asked to.
nlohmann::json replace_content_body(const std::string& markdown, bool allow_deleting_content);

}  // namespace vlx::pages
