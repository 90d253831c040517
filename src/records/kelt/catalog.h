// The Kelt catalog: pages of kelt_list_catalog (tables, SQL views and
// matviews with their physical names), and the short entries of the catalog
// completion cache, a JSON array of `CachedCatalogItem`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::records::kelt {

// `kind` and `status` are the service's texts.
struct CatalogItemSummary {
    std::string id;
    std::string kind;
    std::string name;
    std::string title;
    std::optional<std::string> description;
    std::string physical_name;
    std::string status;
    std::int64_t generation = 0;
    std::optional<std::int64_t> row_count_estimate;
    std::optional<std::string> source_id;
    std::optional<std::string> view_physical_name;
    std::optional<std::string> archived_at;
    std::string updated_at;

    bool operator==(const CatalogItemSummary&) const = default;
};

struct CatalogListResponse {
    json::RawList<CatalogItemSummary> items;  // each item kept as text, decoded when used
    std::optional<std::string> next_cursor;
    bool has_more = false;

    bool operator==(const CatalogListResponse&) const = default;
};

// One entry of the catalog completion cache, written compact.
struct CachedCatalogItem {
    std::string id;
    std::string name;
    std::string title;  // may be empty
    std::string kind;

    bool operator==(const CachedCatalogItem&) const = default;
};

VLX_JSON_RECORD(CatalogItemSummary);
VLX_JSON_RECORD(CatalogListResponse);
VLX_JSON_RECORD(CachedCatalogItem);

}  // namespace vlx::records::kelt
