// What `workers customblocks make` writes and prints: the configuration of a
// custom page or custom block instance (the definition it renders and the
// data sources bound to it), and the command's JSON result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "records/bindings.h"

namespace vlx {

// The `custom_page` or `custom_block` member of a write; keys in byte order.
struct CustomBlockConfig {
    // Only when bindings were given; an empty list clears the overrides.
    std::optional<std::vector<DataSourceBinding>> data_sources;
    std::string definition_id;
};

// The JSON output of make; keys in byte order, page fields only for an
// instance appended to a page.
struct CustomBlockMakeOutput {
    std::string block_id;
    std::optional<std::string> block_url;
    std::string definition_id;
    std::string key;
    std::optional<std::string> page_id;
    std::optional<std::string> page_url;
};

VLX_JSON_RECORD(CustomBlockConfig);
VLX_JSON_RECORD(CustomBlockMakeOutput);

}  // namespace vlx
