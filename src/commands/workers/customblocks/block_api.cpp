/*
 * Places an instance of a custom block through the public API and reads the pages, blocks and
 * definitions this needs. place_custom_block builds the configuration once, then takes one of
 * three ways: create a private page, configure a custom target in place, or append a new block to
 * an ordinary target. Before the last two, resolve_parent_target finds out whether the target's ID
 * names a page or a block, which can take several requests. Answers about pages and parent blocks
 * go through the checks in block_answers before their fields are used.
 */
#include "commands/workers/customblocks/block_api.h"

#include <chrono>
#include <utility>

#include "commands/context.h"
#include "commands/shared/pages/page_answers.h"
#include "json/json.h"
#include "public_api/openapi_cache.h"
#include "records/custom_blocks.h"
#include "util/whitespace.h"

namespace vlx::workers::customblocks {

namespace {

// Kind and status must both match, so a failure that is no API answer is not taken for a 403 or
// 404.
bool api_status(const CliError& error, std::uint16_t status) {
    return error.kind() == CliError::Kind::Api && error.status() == status;
}

std::string blocks_path(std::string_view id) { return "/v1/blocks/" + encode_path_segment(id); }

// The configuration written into a custom page or block.
nlohmann::json configuration(std::string_view definition_id,
                             const std::optional<std::vector<DataSourceBinding>>& bindings) {
    CustomBlockConfig config{bindings, std::string(definition_id)};
    auto value = json::to_json_value(config);
    // A record of strings and string maps always converts.
    return value ? std::move(value).value() : nlohmann::json::object();
}

Result<CustomBlockPlacement> create_private_page(const PublicApiSession& api, std::string_view title,
                                                 nlohmann::json config) {
    nlohmann::json text_object = {{"content", std::string(title)}};
    nlohmann::json title_item = {{"text", std::move(text_object)}, {"type", "text"}};
    // A brace list made up of pairs that start with text becomes a JSON object, so the title's
    // list is built with json::array to stay an array. The title text ends up at
    // properties.title.title[0].text.content.
    nlohmann::json body = {
        {"custom_page", std::move(config)},
        {"parent", {{"workspace", true}}},
        {"properties", {{"title", {{"title", nlohmann::json::array({std::move(title_item)})}}}}},
    };
    auto answer = fetch_public_answer<PageAnswer>(api.client, "POST", "/v1/pages", std::move(body),
                                                  "Failed to parse the page response");
    if (!answer) {
        // Only a refusal gets its own advice here; other failures go back as they came.
        if (api_status(answer.error(), 403)) {
            return CliError::api_with_hint(
                "Could not create a private page.",
                "Pass `--target <id-or-url>`, or use credentials that can create private pages.");
        }
        return std::move(answer).error();
    }
    VLX_TRY_ASSIGN(PageRecord page, parse_page_response(answer.value()));
    // parse_page_response accepts an ordinary page too and leaves `custom` false, so the kind of
    // the new page has to be checked separately.
    if (!page.custom) return CliError::api("Page response did not include custom page configuration.");
    return CustomBlockPlacement{page.id, page.url, PlacementInPlace{}};
}

// Configures a custom page or block in place, unless it is already bound to
// the definition and no bindings were given.
Status configure_in_place(const PublicApiSession& api, std::string_view id, const std::optional<std::string>& bound,
                          std::string_view definition_id, bool have_bindings, std::string path, std::string_view member,
                          nlohmann::json config) {
    // Runs before the write, so a target bound to another definition ends the command without a
    // PATCH.
    VLX_TRY_ASSIGN(bool needs_definition, check_definition_binding(id, bound, definition_id));
    // An unbound instance is written in either case. One already bound to this definition is
    // written only when bindings were given, and the same definition then goes along with them;
    // without bindings no request is sent.
    if (!needs_definition && !have_bindings) return {};
    nlohmann::json body = nlohmann::json::object();
    // The member name must suit the path: `custom_page` for a page path, `custom_block` for a
    // block path.
    body[std::string(member)] = std::move(config);
    VLX_TRY(send_public_request(api.client, "PATCH", path, std::move(body)));
    return {};
}

Result<CustomBlockPlacement> append_custom_block(const PublicApiSession& api, const std::string& parent_id,
                                                 const PageRecord* page, nlohmann::json config) {
    std::optional<Url> page_url;
    // The page URL is parsed before the request, so a URL that cannot carry a link stops the
    // command while nothing has been appended yet.
    if (page) {
        auto parsed = Url::parse(page->url);
        if (parsed) page_url = std::move(parsed).value();
        else return custom_block_link_missing();
    }
    nlohmann::json child = {{"custom_block", std::move(config)}, {"type", "custom_block"}};
    nlohmann::json body = {{"children", nlohmann::json::array({std::move(child)})}};
    constexpr std::string_view context = "Failed to parse the append-content response";
    auto answer = fetch_public_answer<AppendedBlocks>(api.client, "PATCH", blocks_path(parent_id) + "/children",
                                                      std::move(body), context);
    if (!answer) {
        if (api_status(answer.error(), 403)) {
            return CliError::api_with_hint(
                "Cannot add content to parent `" + parent_id + "`.",
                "Grant the integration Insert content capability and access to the parent, then try again.");
        }
        return std::move(answer).error();
    }
    // One child was sent, so the first result is the new block. A missing or empty list leaves
    // `appended` empty and ends in the error about the unread ID, while a first result that does
    // not decode returns its own error.
    const std::optional<json::RawList<json::RawValue>>& results = answer.value().results;
    std::optional<BlockAnswer> appended;
    if (results && !results->empty()) {
        VLX_TRY_ASSIGN(json::RawValue first, results->at(0));
        VLX_TRY_ASSIGN(appended, decode_public_answer<BlockAnswer>(first, context));
    }
    if (!appended || !appended->id || appended->id->empty()) {
        return CliError::api("Could not read the new custom block ID from the append response.");
    }
    std::string block_id = std::move(*appended->id);
    // A null `page` means the parent is an ordinary block, whose record holds no URL to build a
    // link from.
    if (!page) return CustomBlockPlacement{std::move(block_id), std::nullopt, PlacementAbsent{}};
    // The link has to be built before the next line moves the block ID away.
    std::string link = custom_block_link(std::move(*page_url), block_id);
    return CustomBlockPlacement{std::move(block_id), std::move(link), PlacementParent{page->id, page->url}};
}

}  // namespace

Result<PageRecord> fetch_parent_page(const PublicApiSession& api, std::string_view id) {
    VLX_TRY_ASSIGN(PageAnswer page,
                   fetch_public_answer<PageAnswer>(api.client, "GET", shared::pages::page_path(id), std::nullopt,
                                                   "Failed to parse the parent page response"));
    return parse_page_response(page);
}

Result<ParentTarget> fetch_parent_block(const PublicApiSession& api, std::string_view id) {
    VLX_TRY_ASSIGN(BlockAnswer block, fetch_public_answer<BlockAnswer>(api.client, "GET", blocks_path(id), std::nullopt,
                                                                       "Failed to parse the parent block response"));
    // A PageRecord needs the URL and page configuration, so the page is fetched by the same ID
    // instead of being built from the block answer. A missing type matches neither name and is
    // reported by parse_block_response below.
    if (block.type == "custom_page" || block.type == "child_page") {
        VLX_TRY_ASSIGN(PageRecord page, fetch_parent_page(api, id));
        return ParentTarget(std::move(page));
    }
    VLX_TRY_ASSIGN(BlockRecord record, parse_block_response(block));
    return ParentTarget(std::move(record));
}

Result<ParentTarget> resolve_parent_target(const PublicApiSession& api, const shared::ids::IdOrUrl& target) {
    // For a plain page ID the order is page, then block; for a link with a block fragment it is
    // block, then page. At most one change of direction is made.
    const bool block_first = target.kind == shared::ids::IdOrUrlKind::Anchor;
    auto as_page = [&]() -> Result<ParentTarget> {
        VLX_TRY_ASSIGN(PageRecord page, fetch_parent_page(api, target.id));
        return ParentTarget(std::move(page));
    };
    Result<ParentTarget> first = block_first ? fetch_parent_block(api, target.id) : as_page();
    if (first) return first;
    const CliError& error = first.error();
    // This case is recognised by the wording of the service's message. With other wording the 400
    // would be returned as it is and the block lookup would not be tried.
    bool block_not_page =
        !block_first && api_status(error, 400) && error.message().find("is a block, not a page") != std::string::npos;
    // Other failures, such as a 403, do not show that the ID names the other kind of item, so a
    // second lookup is not tried.
    if (!block_not_page && !api_status(error, 404)) return first;

    Result<ParentTarget> second = block_first ? as_page() : fetch_parent_block(api, target.id);
    // Reached after a first 404 or the 400 for a block, so a 404 here means neither lookup found
    // the target. Any other second failure is returned in place of the first.
    if (!second && api_status(second.error(), 404)) {
        return CliError::api_with_hint("Could not find parent page or block `" + target.id + "`.",
                                       "Check the parent ID or URL, and confirm the parent is shared with this "
                                       "integration.");
    }
    return second;
}

std::optional<std::string> fetch_definition_name(const PublicApiSession& api, std::string_view definition_id) {
    auto answer = fetch_public_answer<CustomBlockDefinitionAnswer>(
        api.client, "GET", "/v1/custom_block_definitions/" + encode_path_segment(definition_id), std::nullopt,
        "Failed to parse the custom block definition response");
    if (!answer) return std::nullopt;
    if (is_absent(answer->manifest)) return std::nullopt;
    // Always reads: the name is kept only when it is text.
    auto manifest = json::deserialize<CustomBlockManifestAnswer>(answer->manifest.compact(), json::Reading::Answer);
    if (!manifest || !manifest->name) return std::nullopt;
    // `trimmed` is a view into the manifest's own text, which ends with this function, so a copy
    // is returned. A name of `  Chart ` gives `Chart`, and one of blanks alone gives none.
    std::string_view trimmed = trim_unicode_whitespace(*manifest->name);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

Result<CustomBlockPlacement> place_custom_block(const PublicApiSession& api,
                                                const std::optional<shared::ids::IdOrUrl>& target,
                                                std::string_view title, std::string_view definition_id,
                                                const std::optional<std::vector<DataSourceBinding>>& bindings) {
    // Each way below moves this value out and then returns, so it is used at most once.
    nlohmann::json config = configuration(definition_id, bindings);
    if (!target) return create_private_page(api, title, std::move(config));

    VLX_TRY_ASSIGN(ParentTarget parent, resolve_parent_target(api, *target));
    // An empty list still counts as given, so it is written even to a target already bound to this
    // definition.
    const bool have_bindings = bindings.has_value();
    if (auto* page = std::get_if<PageRecord>(&parent)) {
        if (!page->custom) return append_custom_block(api, page->id, page, std::move(config));
        VLX_TRY(configure_in_place(api, page->id, page->definition_id, definition_id, have_bindings,
                                   shared::pages::page_path(page->id), "custom_page", std::move(config)));
        return CustomBlockPlacement{page->id, page->url, PlacementInPlace{}};
    }
    auto& block = std::get<BlockRecord>(parent);
    // The null page tells append_custom_block to leave out the link and report no parent page.
    if (!block.custom) return append_custom_block(api, block.id, nullptr, std::move(config));
    VLX_TRY(configure_in_place(api, block.id, block.definition_id, definition_id, have_bindings, blocks_path(block.id),
                               "custom_block", std::move(config)));
    return CustomBlockPlacement{block.id, std::nullopt, PlacementInPlace{}};
}

}  // namespace vlx::workers::customblocks
