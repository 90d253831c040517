// Kelt table indexes as the service reports them inside a table's
// optimisation context: kind, database state, statuses and key entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

// One key entry; B-tree entries carry a sort direction and a nulls position.
struct TableIndexColumn {
    std::string id;
    std::string name;
    std::string title;
    ColumnType type = ColumnType::Text;
    IndexColumnTarget target = IndexColumnTarget::Value;
    std::optional<SortDirection> sort_direction;
    std::optional<NullsPosition> nulls_position;

    bool operator==(const TableIndexColumn&) const = default;
};

// `access_method`, `status` and `summary_status` are the service's texts.
struct TableIndex {
    std::string id;
    std::string table_id;
    json::RawList<TableIndexColumn> columns;  // in key order, kept as text
    std::string name;
    IndexType index_type = IndexType::Btree;
    std::string access_method;
    std::string status;
    std::string summary_status;
    std::uint64_t generation = 0;
    IndexPhysicalState physical_state = IndexPhysicalState::Missing;
    std::optional<std::string> error_code;
    std::string created_at;
    std::string updated_at;

    bool operator==(const TableIndex&) const = default;
};

VLX_JSON_RECORD(TableIndexColumn);
VLX_JSON_RECORD(TableIndex);

}  // namespace vlx::records::kelt
