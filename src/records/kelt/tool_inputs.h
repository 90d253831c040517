// The input objects of the Kelt tools, one record each (or one shared by tools that take the
// same object). They are written as JSON values, so the members go out in key order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "records/kelt/queries.h"
#include "records/kelt/tables.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

// An input without members: {}.
struct NoInput {};

// {"tableId"}.
struct TableRef {
    std::string table_id;
};

// {"viewId"}.
struct ViewRef {
    std::string view_id;
};

// {"tableId", "columnId"}.
struct ColumnRef {
    std::string table_id;
    std::string column_id;
};

// A column's new title.
struct ColumnTitleInput {
    std::string table_id;
    std::string column_id;
    std::string title;
};

// A column to add to a table.
struct NewColumnInput {
    std::string table_id;
    std::string name;
    std::string title;
    ColumnType column_type = ColumnType::Text;
    ColumnMutability mutability = ColumnMutability::ReadOnly;
    std::optional<ColumnConfig> config;
    std::vector<CreateSelectOption> select_options;
};

// A page of the table list; the first page has no cursor.
struct TablePageInput {
    std::optional<std::string> cursor;
};

// The declared table to plan.
struct TablePlanInput {
    DesiredTable table;
};

// The declared table to apply, with the fingerprints of the plan it was checked against.
struct TableApplyInput {
    std::string expected_current_fingerprint;
    std::string plan_fingerprint;
    DesiredTable table;
};

// A row query against a table.
struct TableRowsInput {
    QueryRowsInput request;
    std::string table_id;
};

// A row query through a view.
struct ViewRowsInput {
    QueryRowsInput request;
    std::string view_id;
};

// A page of the workspace catalog.
struct CatalogPageInput {
    std::vector<std::string> kinds;  // wire names; empty: every kind
    bool include_archived = false;
    std::optional<std::string> cursor;
};

// {"jobId"}.
struct JobRef {
    std::string job_id;
};

// The filters of the job list.
struct JobListInput {
    std::vector<std::string> statuses;  // wire names; empty: every status
    std::vector<std::string> kinds;     // wire names; empty: every kind
    std::optional<std::uint32_t> limit;
};

// {"idOrName"} of a SQL view.
struct SqlViewRef {
    std::string id_or_name;
};

// A SQL view to plan or apply; only an apply may allow a breaking change.
struct SqlViewInput {
    std::string name;
    std::string sql;
    std::optional<std::string> title;
    std::optional<std::string> description;
    bool allow_breaking = false;
};

// One read-only statement.
struct SqlQueryInput {
    std::string sql;
    std::optional<std::uint64_t> timeout_ms;
};

// The storage size to provision; none is the service's default.
struct ClusterProvisionInput {
    std::optional<std::string> size;
};

// A data source's sync: a run is asked for only when `trigger`.
struct DataSourceSyncInput {
    std::string data_source_id;
    bool trigger = false;
};

// {"data_source_id"}.
struct DataSourceRef {
    std::string data_source_id;
};

// The database to make from a Kelt table under a page.
struct CreateDatabaseInput {
    std::string parent_page_id;
    std::string table_id;
    std::optional<std::string> idempotency_key;
};

VLX_JSON_RECORD(NoInput);
VLX_JSON_RECORD(TableRef);
VLX_JSON_RECORD(ViewRef);
VLX_JSON_RECORD(ColumnRef);
VLX_JSON_RECORD(ColumnTitleInput);
VLX_JSON_RECORD(NewColumnInput);
VLX_JSON_RECORD(TablePageInput);
VLX_JSON_RECORD(TablePlanInput);
VLX_JSON_RECORD(TableApplyInput);
VLX_JSON_RECORD(TableRowsInput);
VLX_JSON_RECORD(ViewRowsInput);
VLX_JSON_RECORD(CatalogPageInput);
VLX_JSON_RECORD(JobRef);
VLX_JSON_RECORD(JobListInput);
VLX_JSON_RECORD(SqlViewRef);
VLX_JSON_RECORD(SqlViewInput);
VLX_JSON_RECORD(SqlQueryInput);
VLX_JSON_RECORD(ClusterProvisionInput);
VLX_JSON_RECORD(DataSourceSyncInput);
VLX_JSON_RECORD(DataSourceRef);
VLX_JSON_RECORD(CreateDatabaseInput);

}  // namespace vlx::records::kelt
