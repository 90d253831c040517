// What `workers customblocks make` reads, writes and prints: the page and block
// answers it reads, the configuration of a custom page or custom block instance
// (the definition it renders and the data sources bound to it), and the
// command's JSON result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/absent_member.h"
#include "records/bindings.h"

namespace vlx {

// The answers below keep each member only when it has its type; the commands report what is
// missing. A configuration member is kept as its compact text, and is `absent_member()` when
// absent, so that an absent one stays apart from null; the commands read what they need of it
// from the text.

// A custom page's or block's configuration as the service returns it.
struct CustomInstanceAnswer {
    json::RawValue definition_id = absent_member();
};

// A page answer (GET /v1/pages/<id>, or the page a create returns).
struct PageAnswer {
    std::optional<std::string> id;  // goes into block and page paths
    std::optional<std::string> url;
    json::RawValue custom_page = absent_member();
};

// A block answer (GET /v1/blocks/<id>, or a child an append returns).
struct BlockAnswer {
    std::optional<std::string> id;  // goes into block paths
    std::optional<std::string> type;
    json::RawValue custom_block = absent_member();
};

// The answer of appending children to a block: the children made, in order, each kept as it came
// (only the first is read, as a BlockAnswer).
struct AppendedBlocks {
    std::optional<json::RawList<json::RawValue>> results;
};

// A custom block definition (GET /v1/custom_block_definitions/<id>), read for its manifest's name.
struct CustomBlockDefinitionAnswer {
    json::RawValue manifest = absent_member();
};
struct CustomBlockManifestAnswer {
    std::optional<std::string> name;
};

VLX_JSON_RECORD(CustomInstanceAnswer);
VLX_JSON_RECORD(CustomBlockDefinitionAnswer);
VLX_JSON_RECORD(CustomBlockManifestAnswer);
VLX_JSON_RECORD(PageAnswer);
VLX_JSON_RECORD(BlockAnswer);
VLX_JSON_RECORD(AppendedBlocks);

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
