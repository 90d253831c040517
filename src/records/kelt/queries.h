// Kelt queries: the row query sent to kelt_query_rows and
// kelt_query_view_rows with the page of rows or the rejection they answer,
// the output of `kelt rows get`, and the answer of a read-only SQL query
// (kelt_sql_query).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

struct QueryColumn {
    std::string id;  // the key of the column's value in a row's cells
    std::string name;
    std::string title;
    std::string physical_name;
    ColumnType type = ColumnType::Text;

    bool operator==(const QueryColumn&) const = default;
};

struct QueryRow {
    std::string id;
    json::RawMap<json::RawValue> cells;  // values by column ID, kept as text; a repeated key keeps its last value

    bool operator==(const QueryRow&) const = default;
};

// One page of rows.
struct QueryResponse {
    json::RawList<QueryColumn> columns;  // each kept as text, decoded when used
    json::RawList<QueryRow> rows;        // each kept as text, decoded when printed
    std::optional<std::string> next_cursor;
    std::optional<std::uint64_t> next_offset;
    bool has_more = false;
    std::uint64_t limit = 0;

    bool operator==(const QueryResponse&) const = default;
};

enum class QueryRejectedStatus { Error };
enum class QueryRejectedCode { QueryInvalid };

// One step of the path to where a diagnostic applies: an object key, an array
// position, both or neither.
struct QueryDiagnosticPathPart {
    std::optional<std::string> key;
    std::optional<std::uint64_t> index;

    bool operator==(const QueryDiagnosticPathPart&) const = default;
};

struct QueryDiagnostic {
    std::string code;  // the service's text
    std::string message;
    json::RawList<QueryDiagnosticPathPart> path;  // outermost first, kept as text

    bool operator==(const QueryDiagnostic&) const = default;
};

// An invalid query, refused with the service's diagnostics.
struct QueryRejected {
    QueryRejectedStatus status = QueryRejectedStatus::Error;
    QueryRejectedCode code = QueryRejectedCode::QueryInvalid;
    std::string message;
    json::RawList<QueryDiagnostic> diagnostics;  // kept as text
    std::optional<std::string> request_id;

    bool operator==(const QueryRejected&) const = default;
};

// The answer of both row-query tools: a page when it reads as one, else a
// rejection; anything else is "data did not match any variant of untagged
// enum QueryResult".
struct QueryResult {
    std::variant<QueryResponse, QueryRejected> value;

    bool operator==(const QueryResult&) const = default;
};

// The "request" of a row-query input; sent as a JSON value, members in key order.
struct QueryRowsInput {
    std::optional<nlohmann::json> query;  // {"filter": ..., "sorts": ...}
    std::vector<std::string> columns;     // the projection, column IDs
    std::optional<std::uint64_t> limit;
    std::optional<std::string> cursor;
    std::optional<std::uint64_t> offset;

    bool operator==(const QueryRowsInput&) const = default;
};

// `kelt rows get --json`: the one row found, with the query's columns.
struct GetRowOutput {
    json::RawList<QueryColumn> columns;  // kept as text
    QueryRow row;

    bool operator==(const GetRowOutput&) const = default;
};

struct SqlQueryColumn {
    std::string name;
    std::string pg_type;  // PostgreSQL type name

    bool operator==(const SqlQueryColumn&) const = default;
};

struct SqlQueryResponse {
    json::RawList<SqlQueryColumn> columns;              // kept as text
    json::RawList<json::RawList<json::RawValue>> rows;  // cells in column order, each row kept as text
    std::int64_t row_count = 0;
    double duration_ms = 0;

    bool operator==(const SqlQueryResponse&) const = default;
};

VLX_JSON_RECORD(QueryColumn);
VLX_JSON_RECORD(QueryRow);
VLX_JSON_RECORD(QueryResponse);
VLX_JSON_VALUE_SET(QueryRejectedStatus);
VLX_JSON_VALUE_SET(QueryRejectedCode);
VLX_JSON_RECORD(QueryDiagnosticPathPart);
VLX_JSON_RECORD(QueryDiagnostic);
VLX_JSON_RECORD(QueryRejected);
VLX_JSON_UNION(QueryResult);
VLX_JSON_RECORD(QueryRowsInput);
VLX_JSON_RECORD(GetRowOutput);
VLX_JSON_RECORD(SqlQueryColumn);
VLX_JSON_RECORD(SqlQueryResponse);

}  // namespace vlx::records::kelt
