// `vlx pages create`: a page from Markdown, under a page, a database or a data source.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/context.h"
#include "commands/pages/args.h"
#include "error.h"

namespace vlx::pages {

Status run_create(const CreateArgs& args, const CommandContext& ctx);

// The JSON body of `pages create`: the Markdown, the title property when there is a title, and
// the parent when one is given.
nlohmann::json create_page_body(const std::string& markdown, const std::optional<std::string>& title,
                                const std::optional<PageParent>& parent);

}  // namespace vlx::pages
