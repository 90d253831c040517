/*
 * Creates a page from Markdown: opens an API session, reads the input, posts the JSON body and
 * prints the answer. create_page_body builds that body from values alone, without any request.
 */
#include "commands/pages/create.h"

#include <nlohmann/json.hpp>

#include "commands/pages/markdown_input.h"
#include "commands/pages/pages.h"
#include "public_api/client.h"

namespace vlx::pages {

Status run_create(const pages::CreateArgs& args, const CommandContext& ctx) {
    // Opened before the input is read, so a session that fails does so before the user has written
    // anything in an editor.
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY_ASSIGN(MarkdownInput input, read_markdown_input(args.content, ""));
    // A title alone is enough for a new page; only blank Markdown without a title is refused.
    if (is_blank(input.body) && !input.title) {
        return CliError::api_with_hint(
            "Markdown content is empty after removing the frontmatter block.",
            "Add page content below the closing `---` line, or set a `title` in the frontmatter.");
    }
    constexpr std::string_view parse_context = "Failed to parse the create page response";
    VLX_TRY_ASSIGN(json::RawValue answer, fetch_public_answer<json::RawValue>(
                                              client, "POST", "/v1/pages",
                                              create_page_body(input.body, input.title, args.parent), parse_context));
    return print_page_answer(answer, args.output.mode(), parse_context, "Failed to serialize the create page response");
}

nlohmann::json create_page_body(const std::string& markdown, const std::optional<std::string>& title,
                                const std::optional<PageParent>& parent) {
    nlohmann::json body = nlohmann::json::object();
    body["markdown"] = markdown;
    if (title) {
        // The title "Plan" becomes {"title": {"title": [{"text": {"content": "Plan"}, "type":
        // "text"}]}}. The list is spelled json::array because nested braces could be read as an
        // object.
        nlohmann::json element = {{"text", {{"content", *title}}}, {"type", "text"}};
        body["properties"] = {{"title", {{"title", nlohmann::json::array({element})}}}};
    }
    if (parent) {
        // The last branch takes any kind that is neither Page nor Database, so a new Kind needs
        // its own case.
        std::string_view key = parent->kind == PageParent::Kind::Page       ? "page_id"
                               : parent->kind == PageParent::Kind::Database ? "database_id"
                                                                            : "data_source_id";
        body["parent"] = {{std::string(key), parent->id}};
    }
    return body;
}

}  // namespace vlx::pages
