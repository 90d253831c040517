/*
 * Replaces the whole content of a page with new Markdown and prints the answer. In a terminal
 * without given content, the current Markdown is fetched first as the starting text; the
 * replacement then goes to the same path with PATCH.
 */
#include "commands/pages/edit.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/pages/markdown_input.h"
#include "commands/pages/pages.h"
#include "commands/shared/pages/page_answers.h"
#include "output.h"
#include "public_api/client.h"
#include "records/pages.h"

namespace vlx::pages {

Status run_edit(const pages::UpdateArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    std::string initial;
    // Given or piped content replaces the page without needing its old text, so the extra request
    // is made only when neither is there.
    if (!args.content && is_terminal_fd(STDIN_FILENO)) {
        constexpr std::string_view context = "Failed to fetch the current page Markdown";
        VLX_TRY_ASSIGN(PageMarkdown content,
                       fetch_public_answer<PageMarkdown>(
                           client, "GET", shared::pages::page_path(args.page_id, "/markdown"), std::nullopt, context));
        // An answer without Markdown leaves the starting text empty and is not an error.
        if (content.markdown) initial = std::move(*content.markdown);
    }
    VLX_TRY_ASSIGN(MarkdownInput input, read_markdown_input(args.content, initial));
    // Unlike in run_create, a frontmatter title does not make up for a blank body, as no title is
    // sent here.
    if (is_blank(input.body)) {
        return CliError::api_with_hint("Markdown content is empty after removing the frontmatter block.",
                                       "Add page content below the closing `---` line.");
    }
    constexpr std::string_view parse_context = "Failed to parse the update page response";
    VLX_TRY_ASSIGN(json::RawValue answer,
                   fetch_public_answer<json::RawValue>(
                       client, "PATCH", shared::pages::page_path(args.page_id, "/markdown"),
                       replace_content_body(input.body, args.allow_deleting_content), parse_context));
    return print_page_answer(answer, args.output.mode(), parse_context, "Failed to serialize the update page response");
}

nlohmann::json replace_content_body(const std::string& markdown, bool allow_deleting_content) {
    // "Hi" without the permission gives {"type": "replace_content", "replace_content": {"new_str":
    // "Hi"}}.
    nlohmann::json replace = {{"new_str", markdown}};
    if (allow_deleting_content) replace["allow_deleting_content"] = true;
    return {{"type", "replace_content"}, {"replace_content", std::move(replace)}};
}

}  // namespace vlx::pages
