/*
 * Fetches a page's Markdown and then the page object, and prints them as one JSON answer or as
 * front matter followed by the body. Both requests finish before anything goes to standard output,
 * so a failed fetch prints no partial page. In the text form both answers are also decoded before
 * the output starts, which leaves only the writing itself to fail midway.
 */
#include "commands/pages/get.h"

#include "commands/pages/frontmatter.h"
#include "commands/pages/pages.h"
#include "commands/shared/pages/page_answers.h"
#include "commands/shared/printing/document_output.h"
#include "output.h"
#include "public_api/client.h"
#include "records/pages.h"
#include "status.h"

namespace vlx::pages {

Status run_get(const pages::GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    constexpr std::string_view markdown_context = "Failed to parse the page markdown response";
    // Kept as raw JSON so that the `--json` form can pass the answer on without picking fields
    // from it.
    VLX_TRY_ASSIGN(json::RawValue markdown, fetch_public_answer<json::RawValue>(
                                                client, "GET", shared::pages::page_path(args.page_id, "/markdown"),
                                                std::nullopt, markdown_context));
    constexpr std::string_view page_context = "Failed to parse the page response";
    VLX_TRY_ASSIGN(json::RawValue page,
                   fetch_public_answer<json::RawValue>(client, "GET", shared::pages::page_path(args.page_id),
                                                       std::nullopt, page_context));
    // Returns before the decoding below, so this form prints no truncation warning; the answers
    // can be moved because nothing reads them afterwards.
    if (args.json) {
        return print_json(PageWithMarkdown{std::move(markdown), std::move(page)},
                          "Failed to serialize the page get response");
    }
    VLX_TRY_ASSIGN(PageMarkdown content, shared::pages::read_page_markdown(markdown, markdown_context));
    // The front matter is written from the text of the page's properties as it is read.
    VLX_TRY_ASSIGN(PagePropertiesText shown, decode_public_answer<PagePropertiesText>(page, page_context));
    page.release();  // the page's text is not needed past its properties
    {
        // Exact to a pipe or a file, so that the output feeds `pages edit`.
        StdoutLock out;
        VLX_TRY(write_page_properties_frontmatter(
            shown.properties, [&](std::string_view piece) { return shared::printing::write_document(out, piece); }));
        VLX_TRY(shared::printing::write_document(out, *content.markdown));
    }
    // Comes after the block that holds the output lock, and the command still succeeds: for page
    // ID `abc` the warning suggests `vlx pages get abc --json`.
    if (content.truncated) {
        print_warning("Page content was truncated. Re-run `vlx pages get " + args.page_id +
                      " --json` to inspect `unknown_block_ids` for follow-up fetches.");
    }
    return {};
}

}  // namespace vlx::pages
