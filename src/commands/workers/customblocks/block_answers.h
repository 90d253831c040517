// The checks of the page and block answers that the custom-block commands
// read from the service, and the rules of binding a definition and linking to
// a new block. Nothing here sends a request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "error.h"
#include "records/custom_blocks.h"
#include "util/url.h"

namespace vlx::workers::customblocks {

struct PageRecord {
    std::string id;
    std::string url;
    bool custom = false;
    std::optional<std::string> definition_id{};  // only of a custom page
};

struct BlockRecord {
    std::string id;
    bool custom = false;
    std::optional<std::string> definition_id{};  // only of a custom block
};

using ParentTarget = std::variant<PageRecord, BlockRecord>;

// The checks of a page answer: a non-empty `id` and `url`, and `custom_page`
// absent (an ordinary page) or an object (a custom page).
Result<PageRecord> parse_page_response(const PageAnswer& page);
// The checks of a block answer: a non-empty `id` and `type`; a block of type
// "custom_block" must carry `custom_block`.
Result<BlockRecord> parse_block_response(const BlockAnswer& block);
// The `definition_id` of a configuration value: none when missing (or the
// value is no object), else a non-empty string.
Result<std::optional<std::string>> parse_definition_id(const json::RawValue& config);

// Whether the instance still needs its definition written: yes when it has
// none; no when the bound one is the requested one (as text or as the same
// ID); a bound definition that differs cannot be replaced.
Result<bool> check_definition_binding(std::string_view instance_id, const std::optional<std::string>& bound,
                                      std::string_view requested);

// The page URL with its fragment set to the block ID without hyphens.
std::string custom_block_link(Url page_url, std::string_view block_id);

}  // namespace vlx::workers::customblocks
