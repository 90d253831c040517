// Kelt SQL views (named views defined by a SQL statement): a view's summary
// and detail, and the plan of a view definition with its schema difference.
// Statuses, actions and Kelt type names are the service's texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::records::kelt {

struct SqlViewColumn {
    std::string name;
    std::string pg_type;
    std::string kelt_type;

    bool operator==(const SqlViewColumn&) const = default;
};

struct SqlViewColumnChange {
    std::string name;
    std::optional<std::string> previous_type;
    std::optional<std::string> next_type;

    bool operator==(const SqlViewColumnChange&) const = default;
};

struct SqlViewSchemaDiff {
    // Each kept as text.
    json::RawList<SqlViewColumn> added;
    json::RawList<SqlViewColumnChange> removed;
    json::RawList<SqlViewColumnChange> retyped;
    json::RawList<SqlViewColumn> unchanged;

    bool operator==(const SqlViewSchemaDiff&) const = default;
};

// kelt_delete_sql_view: the dropped view.
struct SqlViewSummary {
    std::string id;
    std::string name;
    std::string title;
    std::optional<std::string> description;
    std::string physical_name;
    std::string status;
    std::int64_t generation = 0;
    std::optional<std::string> archived_at;
    std::string updated_at;

    bool operator==(const SqlViewSummary&) const = default;
};

// kelt_get_sql_view and kelt_apply_sql_view: the summary's fields, then these.
struct SqlViewDetail {
    std::string id;
    std::string name;
    std::string title;
    std::optional<std::string> description;
    std::string physical_name;
    std::string status;
    std::int64_t generation = 0;
    std::optional<std::string> archived_at;
    std::string updated_at;
    std::string physical_sql;
    json::RawList<SqlViewColumn> columns;  // kept as text
    std::optional<bool> has_vlx_id;

    bool operator==(const SqlViewDetail&) const = default;
};

// kelt_plan_sql_view. Applying a `breaking` plan needs the user's consent.
struct SqlViewPlan {
    std::string action;
    std::string name;
    std::string title;
    std::optional<std::string> existing_id;
    std::optional<std::string> physical_name;
    json::RawList<SqlViewColumn> columns;  // kept as text
    bool has_vlx_id = false;
    bool breaking = false;
    json::RawList<std::string> warnings;  // kept as text
    std::optional<SqlViewSchemaDiff> diff;

    bool operator==(const SqlViewPlan&) const = default;
};

VLX_JSON_RECORD(SqlViewColumn);
VLX_JSON_RECORD(SqlViewColumnChange);
VLX_JSON_RECORD(SqlViewSchemaDiff);
VLX_JSON_RECORD(SqlViewSummary);
VLX_JSON_RECORD(SqlViewDetail);
VLX_JSON_RECORD(SqlViewPlan);

}  // namespace vlx::records::kelt
