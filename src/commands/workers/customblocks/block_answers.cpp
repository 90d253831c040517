/*
 * Turns loosely typed service answers into records whose required fields are known to be filled,
 * and decides whether a definition may be written to an instance. The page and block checks both
 * hand the configuration to parse_definition_id, but only once they know the item is a custom one.
 * A failed check ends in an API error, so a caller gets a complete record or none.
 */
#include "commands/workers/customblocks/block_answers.h"

#include "commands/shared/ids/ids.h"
#include "json/json.h"

namespace vlx::workers::customblocks {

Result<std::optional<std::string>> parse_definition_id(const json::RawValue& config) {
    auto read = json::deserialize<CustomInstanceAnswer>(config.compact(), json::Reading::Answer);
    if (!read) return CliError::api("Response included an invalid custom block definition ID.");
    const json::RawValue& id = read->definition_id;
    // An instance without a definition is a valid answer, for which check_definition_binding later
    // says true. An ID that is there but empty or not text is an error.
    if (is_absent(id)) return std::optional<std::string>();
    std::optional<std::string> text = id.string();
    if (!text || text->empty()) return CliError::api("Response included an invalid custom block definition ID.");
    return text;
}

Result<PageRecord> parse_page_response(const PageAnswer& page) {
    if (!page.id || page.id->empty()) return CliError::api("Page response did not include an ID.");
    if (!page.url || page.url->empty()) return CliError::api("Page response did not include a URL.");
    PageRecord record{*page.id, *page.url};
    if (is_absent(page.custom_page)) return record;
    // The first character of the compact text is enough to tell an object from an array, a string
    // or a number.
    if (!page.custom_page.compact().starts_with('{'))
        return CliError::api("Page response included invalid custom page configuration.");
    record.custom = true;
    VLX_TRY_ASSIGN(record.definition_id, parse_definition_id(page.custom_page));
    return record;
}

Result<BlockRecord> parse_block_response(const BlockAnswer& block) {
    if (!block.id || block.id->empty()) return CliError::api("Block response did not include an ID.");
    if (!block.type || block.type->empty()) return CliError::api("Block response did not include a type.");
    BlockRecord record{*block.id};
    if (*block.type != "custom_block") return record;
    if (is_absent(block.custom_block)) {
        return CliError::api("Block response did not include custom block configuration.");
    }
    record.custom = true;
    VLX_TRY_ASSIGN(record.definition_id, parse_definition_id(block.custom_block));
    return record;
}

Result<bool> check_definition_binding(std::string_view instance_id, const std::optional<std::string>& bound,
                                      std::string_view requested) {
    if (!bound) return true;
    if (*bound == requested) return false;
    // Two texts can differ and still name one ID, so both are parsed and compared again. If either
    // does not parse, the differing texts count as different definitions.
    auto bound_id = shared::ids::parse_id_or_url(*bound);
    auto requested_id = shared::ids::parse_id_or_url(requested);
    if (bound_id && requested_id && *bound_id == *requested_id) return false;
    return CliError::api_with_hint(
        "Custom block `" + std::string(instance_id) + "` is already bound to definition `" + *bound + "`.",
        "A bound definition cannot be replaced. Omit `--target` to create a new custom "
        "page, or choose an unconfigured target.");
}

std::string custom_block_link(Url page_url, std::string_view block_id) {
    std::string fragment;
    for (char c : block_id) {
        // A block ID of `12ab-34cd` gives the fragment `12ab34cd`.
        if (c != '-') fragment += c;
    }
    page_url.set_fragment(std::move(fragment));
    return page_url.serialize();
}

}  // namespace vlx::workers::customblocks
