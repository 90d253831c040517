// Kelt table records: the table declaration a user writes (and the form in
// which it is sent to the plan and apply tools), a table's schema, the pages of
// the table list, the column a column change returns, and the row operations
// and counts of a row import batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

// The relation scope of a column. The one Kelt record that refuses keys it does
// not know. Left out of a written column when both fields are none.
struct ColumnConfig {
    std::optional<ConfigEntityType> entity_type;
    std::optional<std::string> id;

    bool empty() const { return !entity_type && !id; }
    bool operator==(const ColumnConfig&) const = default;
};

// ---------------------------------------------------------------------------
// The table declaration (`kelt tables plan|apply --file`). Names, not IDs, tie
// it to a table and its columns.

struct CreateSelectOption {
    std::string name;
    std::string title;
    std::optional<std::string> color;

    bool operator==(const CreateSelectOption&) const = default;
};

struct DesiredColumn {
    std::string name;
    std::string title;
    ColumnType type = ColumnType::Text;
    ColumnConfig config;
    ColumnMutability mutability = ColumnMutability::ReadOnly;
    json::RawList<CreateSelectOption> select_options;  // kept as text: a plan's columns come from the service

    bool operator==(const DesiredColumn&) const = default;
};

struct DesiredUniqueConstraint {
    std::vector<std::string> columns;  // column names

    bool operator==(const DesiredUniqueConstraint&) const = default;
};

struct DesiredSchema {
    std::vector<DesiredColumn> columns;
    std::vector<DesiredUniqueConstraint> unique_constraints;

    bool operator==(const DesiredSchema&) const = default;
};

// Sent as the "table" of the kelt_plan_table and kelt_apply_table inputs.
struct DesiredTable {
    std::string name;
    std::string title;
    DesiredSchema schema;

    bool operator==(const DesiredTable&) const = default;
};

// The whole declaration file.
struct TableDeclaration {
    DesiredTable table;

    bool operator==(const TableDeclaration&) const = default;
};

// ---------------------------------------------------------------------------
// A table's schema (kelt_get_table_schema).

struct SchemaTable {
    std::string id;
    std::string name;
    std::string title;
    std::string physical_name;
    SchemaStatus status = SchemaStatus::Active;

    bool operator==(const SchemaTable&) const = default;
};

struct SelectOption {
    std::string id;
    std::string name;
    std::string title;
    std::string color;

    bool operator==(const SelectOption&) const = default;
};

struct SchemaColumn {
    std::string id;
    std::string name;
    std::string title;
    std::string physical_name;
    ColumnType type = ColumnType::Text;
    ColumnConfig config;
    ColumnMutability mutability = ColumnMutability::ReadOnly;
    SchemaStatus status = SchemaStatus::Active;
    json::RawList<SelectOption> select_options;  // kept as text

    bool operator==(const SchemaColumn&) const = default;
};

struct UniqueConstraint {
    std::string id;
    json::RawList<std::string> column_ids;  // kept as text
    SchemaStatus status = SchemaStatus::Active;

    bool operator==(const UniqueConstraint&) const = default;
};

struct TableSchemaResponse {
    SchemaTable table;
    json::RawList<SchemaColumn> columns;  // each kept as text, decoded when printed or matched
    json::RawList<UniqueConstraint> unique_constraints;

    bool operator==(const TableSchemaResponse&) const = default;
};

// The column that kelt_add_column, kelt_update_column_title and
// kelt_remove_column return: a schema column under a name of its own.
struct MutationColumn : SchemaColumn {};

// ---------------------------------------------------------------------------
// The table list (kelt_list_tables) and the table-ID completion cache, which
// holds a compact JSON array of `TableSummary`.

struct TableSummary {
    std::string id;
    std::string name;
    std::string title;
    std::string physical_name;
    std::optional<std::string> description;
    SchemaStatus status = SchemaStatus::Active;
    std::optional<std::uint64_t> row_count_estimate;
    std::string updated_at;

    bool operator==(const TableSummary&) const = default;
};

struct TableListResponse {
    json::RawList<TableSummary> tables;  // each table kept as text, decoded when printed
    std::optional<std::string> next_cursor;
    bool has_more = false;

    bool operator==(const TableListResponse&) const = default;
};

// ---------------------------------------------------------------------------
// Row import (kelt_apply_rows).

// One row operation; its JSON value goes into the "operations" of the input. The members are
// declared, and so written, in ascending order of their JSON keys, as every object of a tool
// input is sent.
struct ApplyRowsOperation {
    nlohmann::json key = nlohmann::json::object();  // the row's unique-key values
    std::string type = "upsert";
    nlohmann::json values = nlohmann::json::object();  // the row's column values

    bool operator==(const ApplyRowsOperation&) const = default;
};

struct ApplyRowsResponse {
    std::uint64_t accepted = 0;
    std::uint64_t upserted = 0;
    std::uint64_t deleted = 0;

    bool operator==(const ApplyRowsResponse&) const = default;
};

VLX_JSON_RECORD(ColumnConfig);
VLX_JSON_RECORD(CreateSelectOption);
VLX_JSON_RECORD(DesiredColumn);
VLX_JSON_RECORD(DesiredUniqueConstraint);
VLX_JSON_RECORD(DesiredSchema);
VLX_JSON_RECORD(DesiredTable);
VLX_JSON_RECORD(TableDeclaration);
VLX_JSON_RECORD(SchemaTable);
VLX_JSON_RECORD(SelectOption);
VLX_JSON_RECORD(SchemaColumn);
VLX_JSON_RECORD(UniqueConstraint);
VLX_JSON_RECORD(TableSchemaResponse);
VLX_JSON_RECORD(MutationColumn);
VLX_JSON_RECORD(TableSummary);
VLX_JSON_RECORD(TableListResponse);
VLX_JSON_RECORD(ApplyRowsOperation);
VLX_JSON_RECORD(ApplyRowsResponse);

}  // namespace vlx::records::kelt
