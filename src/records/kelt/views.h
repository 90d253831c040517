// Kelt views (not SQL views): a view of one table with its role, saved query
// and columns (kelt_get_view), and the model view of a table
// (kelt_ensure_model_view).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/tables.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

struct ViewSummary {
    std::string id;
    std::string table_id;
    std::string name;
    std::optional<std::string> title;
    ViewRole role = ViewRole::Default;
    std::uint64_t generation = 0;
    std::optional<std::string> external_owner_id;
    bool query_addressable = false;
    bool sql_addressable = false;
    std::string updated_at;

    bool operator==(const ViewSummary&) const = default;
};

// `direction` is the service's text, not a value set.
struct ViewSort {
    std::string column_id;
    std::string direction;

    bool operator==(const ViewSort&) const = default;
};

struct ViewQuery {
    std::optional<json::RawValue> filter;  // held as received, as text; null gives none
    json::RawList<ViewSort> sorts;         // kept as text

    bool operator==(const ViewQuery&) const = default;
};

struct ViewSchemaColumn {
    std::string id;
    std::string name;
    std::optional<std::string> physical_name;
    ColumnType type = ColumnType::Text;
    ColumnConfig config;
    ViewColumnSource source = ViewColumnSource::Base;
    ViewColumnMutability mutability = ViewColumnMutability::ReadOnly;

    bool operator==(const ViewSchemaColumn&) const = default;
};

struct ViewGetResponse {
    ViewSummary view;
    std::optional<ViewQuery> query;
    json::RawList<ViewSchemaColumn> columns;  // kept as text

    bool operator==(const ViewGetResponse&) const = default;
};

struct EnsureModelViewResponse {
    std::string table_id;
    std::string view_id;

    bool operator==(const EnsureModelViewResponse&) const = default;
};

VLX_JSON_RECORD(ViewSummary);
VLX_JSON_RECORD(ViewSort);
VLX_JSON_RECORD(ViewQuery);
VLX_JSON_RECORD(ViewSchemaColumn);
VLX_JSON_RECORD(ViewGetResponse);
VLX_JSON_RECORD(EnsureModelViewResponse);

}  // namespace vlx::records::kelt
