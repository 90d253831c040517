#include "commands/pages/pages.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/pages/frontmatter.h"
#include "commands/pages/markdown_input.h"
#include "commands/shared/confirm/confirm.h"
#include "commands/shared/ids/ids.h"
#include "commands/shared/output/document_output.h"
#include "commands/shared/pages/page_answers.h"
#include "http/http_client.h"
#include "output.h"
#include "public_api/client.h"
#include "public_api/openapi_cache.h"
#include "records/pages.h"
#include "status.h"
#include "util/overloaded.h"
#include "util/url.h"

namespace vlx::pages {

namespace {

using Json = nlohmann::json;

// An ID that is empty or only dots would name another path once put into the URL.
Status check_page_id(std::string_view page_id) {
    return shared::ids::check_path_id("page ID", page_id, "Pass the page's ID, for example the last part of its link.");
}

std::string page_path(std::string_view page_id, std::string_view tail = {}) {
    return "/v1/pages/" + encode_path_segment(page_id) + std::string(tail);
}

// The new page's ID alone (plain), or the whole answer as JSON.
Status print_page_answer(const json::RawValue& answer, OutputMode mode, std::string_view parse_context,
                         std::string_view context) {
    if (mode == OutputMode::Plain) {
        VLX_TRY_ASSIGN(PageAnswerId page, decode_public_answer<PageAnswerId>(answer, parse_context));
        return write_stdout_exact(page.id.value_or("") + "\n");  // exact: --plain
    }
    return print_json(answer, context);
}

Status run_get(const pages::GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    constexpr std::string_view markdown_context = "Failed to parse the page markdown response";
    VLX_TRY_ASSIGN(json::RawValue markdown, send_public_answer(client, "GET", page_path(args.page_id, "/markdown"),
                                                               std::nullopt, markdown_context));
    VLX_TRY_ASSIGN(json::RawValue page, send_public_answer(client, "GET", page_path(args.page_id), std::nullopt,
                                                           "Failed to parse the page response"));
    if (args.json) {
        return print_json(PageWithMarkdown{std::move(markdown), std::move(page)},
                          "Failed to serialize the page get response");
    }
    VLX_TRY_ASSIGN(PageMarkdown content, shared::pages::read_page_markdown(markdown, markdown_context));
    VLX_TRY_ASSIGN(std::string frontmatter, page_properties_frontmatter(page.value()));
    {
        // Exact to a pipe or a file, so that the output feeds `pages edit`.
        StdoutLock out;
        VLX_TRY(shared::output::write_document(out, frontmatter));
        VLX_TRY(shared::output::write_document(out, *content.markdown));
    }
    if (content.truncated) {
        print_warning("Page content was truncated. Re-run `vlx pages get " + args.page_id +
                      " --json` to inspect `unknown_block_ids` for follow-up fetches.");
    }
    return {};
}

Status run_create(const pages::CreateArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY_ASSIGN(MarkdownInput input, read_markdown_input(args.content, ""));
    if (is_blank(input.body) && !input.title) {
        return CliError::api_with_hint(
            "Markdown content is empty after removing the frontmatter block.",
            "Add page content below the closing `---` line, or set a `title` in the frontmatter.");
    }
    constexpr std::string_view parse_context = "Failed to parse the create page response";
    VLX_TRY_ASSIGN(json::RawValue answer,
                   send_public_answer(client, "POST", "/v1/pages",
                                      create_page_body(input.body, input.title, args.parent), parse_context));
    return print_page_answer(answer, args.output.mode(), parse_context, "Failed to serialize the create page response");
}

Status run_edit(const pages::UpdateArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    std::string initial;
    if (!args.content && is_terminal_fd(STDIN_FILENO)) {
        constexpr std::string_view context = "Failed to fetch the current page Markdown";
        VLX_TRY_ASSIGN(PublicApiResponse current,
                       send_public_request(client, "GET", page_path(args.page_id, "/markdown"), std::nullopt));
        VLX_TRY_ASSIGN(PageMarkdown content, read_public_answer<PageMarkdown>(current, context, client.verbose));
        if (content.markdown) initial = std::move(*content.markdown);
    }
    VLX_TRY_ASSIGN(MarkdownInput input, read_markdown_input(args.content, initial));
    if (is_blank(input.body)) {
        return CliError::api_with_hint("Markdown content is empty after removing the frontmatter block.",
                                       "Add page content below the closing `---` line.");
    }
    constexpr std::string_view parse_context = "Failed to parse the update page response";
    VLX_TRY_ASSIGN(json::RawValue answer,
                   send_public_answer(client, "PATCH", page_path(args.page_id, "/markdown"),
                                      replace_content_body(input.body, args.allow_deleting_content), parse_context));
    return print_page_answer(answer, args.output.mode(), parse_context, "Failed to serialize the update page response");
}

Status run_trash(const pages::TrashArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(bool confirmed, shared::confirm::confirm_or_require_yes(args.yes, "Trash page " + args.page_id + "?",
                                                                           shared::confirm::cannot_confirm()));
    if (!confirmed) return {};
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY(send_public_request(client, "PATCH", page_path(args.page_id), trash_page_body(client.vellix_version)));
    print_success("Page trashed");
    return {};
}

}  // namespace

Json create_page_body(const std::string& markdown, const std::optional<std::string>& title,
                      const std::optional<PageParent>& parent) {
    Json body = Json::object();
    body["markdown"] = markdown;
    if (title) {
        Json element = {{"text", {{"content", *title}}}, {"type", "text"}};
        body["properties"] = {{"title", {{"title", Json::array({element})}}}};
    }
    if (parent) {
        std::string_view key = parent->kind == PageParent::Kind::Page       ? "page_id"
                               : parent->kind == PageParent::Kind::Database ? "database_id"
                                                                            : "data_source_id";
        body["parent"] = {{std::string(key), parent->id}};
    }
    return body;
}

Json replace_content_body(const std::string& markdown, bool allow_deleting_content) {
    Json replace = {{"new_str", markdown}};
    if (allow_deleting_content) replace["allow_deleting_content"] = true;
    return {{"type", "replace_content"}, {"replace_content", std::move(replace)}};
}

Status run(const Args& args, const CommandContext& ctx) {
    // Every subcommand but create names an existing page.
    const std::string* page_id = std::visit(Overloaded{
                                                [](const pages::CreateArgs&) -> const std::string* { return nullptr; },
                                                [](const auto& sub) -> const std::string* { return &sub.page_id; },
                                            },
                                            args.command);
    if (page_id != nullptr) VLX_TRY(check_page_id(*page_id));
    return std::visit(Overloaded{
                          [&](const pages::TrashArgs& sub) { return run_trash(sub, ctx); },
                          [&](const pages::GetArgs& sub) { return run_get(sub, ctx); },
                          [&](const pages::CreateArgs& sub) { return run_create(sub, ctx); },
                          [&](const pages::UpdateArgs& sub) { return run_edit(sub, ctx); },
                      },
                      args.command);
}

}  // namespace vlx::pages
