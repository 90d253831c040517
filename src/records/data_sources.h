// Records of the public API's data-source answers that the program reads itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx {

// A data source answer (GET /v1/data_sources/<id>) as the program reads it: its name, from the
// title's plain text or else `name`, and its properties, kept as they came and a discarded value
// when absent.
struct DataSourceAnswer {
    std::optional<nlohmann::json> title;  // rich text; anything else reads as no text
    std::optional<std::string> name;
    nlohmann::json properties = nlohmann::json(nlohmann::json::value_t::discarded);
};
VLX_JSON_RECORD(DataSourceAnswer);

// One answer of POST /v1/data_sources/<id>/query. Each member is used only when it has its type;
// the pages are kept as they came.
struct DataSourceQueryPage {
    std::optional<std::vector<nlohmann::json>> results;
    bool has_more = false;
    // Sent back as the next page's start; never part of a path.
    std::optional<std::string> next_cursor;
};
VLX_JSON_RECORD(DataSourceQueryPage);

}  // namespace vlx
