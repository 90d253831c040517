/*
 * Runs the `vlx pages` subcommands and prints page answers in plain or JSON form. A first pass
 * over the parsed command finds the page ID, if it has one, and checks it; a second pass hands
 * over to the subcommand. A bad ID therefore fails before any prompt, editor or request.
 */
#include "commands/pages/pages.h"

#include "commands/pages/create.h"
#include "commands/pages/edit.h"
#include "commands/pages/get.h"
#include "commands/pages/trash.h"
#include "commands/shared/ids/ids.h"
#include "output.h"
#include "public_api/client.h"
#include "records/pages.h"
#include "util/overloaded.h"
#include "util/url.h"

namespace vlx::pages {

namespace {

// An ID that is empty or only dots would name another path once put into the URL.
Status check_page_id(std::string_view page_id) {
    return shared::ids::check_path_id("page ID", page_id, "Pass the page's ID, for example the last part of its link.");
}

}  // namespace

Status print_page_answer(const json::RawValue& answer, OutputMode mode, std::string_view parse_context,
                         std::string_view context) {
    // `parse_context` words a failure to decode the ID, and `context` a failure to print the JSON.
    // An answer without an ID prints an empty line in plain mode.
    if (mode == OutputMode::Plain) {
        VLX_TRY_ASSIGN(PageAnswerId page, decode_public_answer<PageAnswerId>(answer, parse_context));
        return write_stdout_exact(Exact::PlainLines, page.id.value_or("") + "\n");
    }
    return print_json(answer, context);
}

// The pointer refers into `args` and is null for create. Neither visitor has a catch-all, so a new
// subcommand needs a handler in both.
Status run(const Args& args, const CommandContext& ctx) {
    // Every subcommand but create names an existing page.
    const std::string* page_id = args.command.visit(Overloaded{
        [](const pages::CreateArgs&) -> const std::string* { return nullptr; },
        [](const pages::TrashArgs& sub) -> const std::string* { return &sub.page_id; },
        [](const pages::GetArgs& sub) -> const std::string* { return &sub.page_id; },
        [](const pages::UpdateArgs& sub) -> const std::string* { return &sub.page_id; },
    });
    if (page_id != nullptr) VLX_TRY(check_page_id(*page_id));
    return args.command.visit(Overloaded{
        [&](const pages::TrashArgs& sub) { return run_trash(sub, ctx); },
        [&](const pages::GetArgs& sub) { return run_get(sub, ctx); },
        [&](const pages::CreateArgs& sub) { return run_create(sub, ctx); },
        [&](const pages::UpdateArgs& sub) { return run_edit(sub, ctx); },
    });
}

}  // namespace vlx::pages
