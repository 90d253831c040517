#include "commands/workers/customblocks/block_answers.h"

#include "commands/shared/ids.h"
#include "json/member.h"

namespace vlx::workers::customblocks {

Result<std::optional<std::string>> parse_definition_id(const nlohmann::json& config) {
    if (!config.is_object()) return std::optional<std::string>();
    auto it = config.find("definition_id");
    if (it == config.end()) return std::optional<std::string>();
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
        return CliError::api("Response included an invalid custom block definition ID.");
    }
    return std::optional<std::string>(it->get<std::string>());
}

Result<PageRecord> parse_page_response(const nlohmann::json& page) {
    if (!has_non_empty_string(page, "id")) return CliError::api("Page response did not include an ID.");
    if (!has_non_empty_string(page, "url")) return CliError::api("Page response did not include a URL.");
    PageRecord record{page.at("id").get<std::string>(), page.at("url").get<std::string>()};
    auto custom = page.find("custom_page");
    if (custom == page.end()) return record;
    if (!custom->is_object()) return CliError::api("Page response included invalid custom page configuration.");
    record.custom = true;
    VLX_TRY_ASSIGN(record.definition_id, parse_definition_id(*custom));
    return record;
}

Result<BlockRecord> parse_block_response(const nlohmann::json& block) {
    if (!has_non_empty_string(block, "id")) return CliError::api("Block response did not include an ID.");
    if (!has_non_empty_string(block, "type")) return CliError::api("Block response did not include a type.");
    BlockRecord record{block.at("id").get<std::string>()};
    if (block.at("type").get<std::string>() != "custom_block") return record;
    auto custom = block.find("custom_block");
    if (custom == block.end()) return CliError::api("Block response did not include custom block configuration.");
    record.custom = true;
    VLX_TRY_ASSIGN(record.definition_id, parse_definition_id(*custom));
    return record;
}

Result<bool> check_definition_binding(std::string_view instance_id, const std::optional<std::string>& bound,
                                      std::string_view requested) {
    if (!bound) return true;
    if (*bound == requested) return false;
    auto bound_id = ids::parse_id_or_url(*bound);
    auto requested_id = ids::parse_id_or_url(requested);
    if (bound_id && requested_id && *bound_id == *requested_id) return false;
    return CliError::api_with_hint("Custom block `" + std::string(instance_id) + "` is already bound to definition `" +
                                       *bound + "`.",
                                   "A bound definition cannot be replaced. Omit `--target` to create a new custom "
                                   "page, or choose an unconfigured target.");
}

std::string custom_block_link(Url page_url, std::string_view block_id) {
    std::string fragment;
    for (char c : block_id) {
        if (c != '-') fragment += c;
    }
    page_url.set_fragment(std::move(fragment));
    return page_url.serialize();
}

}  // namespace vlx::workers::customblocks
