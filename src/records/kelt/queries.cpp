/*
 * Ties the records of row queries and SQL queries to their JSON keys. Each function builds one
 * descriptor in a static local on its first call and returns that same one later, so a descriptor
 * can't vary between calls. Records nest by type: a QueryResult is a QueryResponse or a
 * QueryRejected, which in turn hold lists of columns, rows and diagnostics with descriptors of
 * their own.
 */
#include "records/kelt/queries.h"

namespace vlx::records::kelt {

VLX_JSON_RECORD(QueryColumn) {
    using R = QueryColumn;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("QueryColumn",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("physicalName", &R::physical_name),
        json::field("type", &R::type));
    return d;
}

VLX_JSON_RECORD(QueryRow) {
    using R = QueryRow;
    // The keys inside cells are QueryColumn ids, not names, so a cell is matched to its column
    // through the id.
    static const auto d = json::record<R>("QueryRow",
        json::field("id", &R::id),
        json::field("cells", &R::cells));
    return d;
}

VLX_JSON_RECORD(QueryResponse) {
    using R = QueryResponse;
    // nextCursor and nextOffset are optional but have no omit rule, unlike cursor and offset in
    // QueryRowsInput.
    static const auto d = json::record<R>("QueryResponse",
        json::field("columns", &R::columns),
        json::field("rows", &R::rows),
        json::field("nextCursor", &R::next_cursor),
        json::field("nextOffset", &R::next_offset),
        json::field("hasMore", &R::has_more),
        json::field("limit", &R::limit));
    return d;
}

VLX_JSON_VALUE_SET(QueryRejectedStatus) {
    // The text list names no enumerator, so it must be kept in step with the enum by hand: one
    // text for the one value, Error.
    static const json::ValueSetDesc d{"error"};
    return d;
}

VLX_JSON_VALUE_SET(QueryRejectedCode) {
    static const json::ValueSetDesc d{"query_invalid"};
    return d;
}

VLX_JSON_RECORD(QueryDiagnosticPathPart) {
    using R = QueryDiagnosticPathPart;
    // The omit rule looks at presence, not value: an index of 0 is still written, while a step
    // with neither part becomes {}.
    static const auto d = json::record<R>("QueryDiagnosticPathPart",
        json::field("key", &R::key).omit_if_absent(),
        json::field("index", &R::index).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(QueryDiagnostic) {
    using R = QueryDiagnostic;
    static const auto d = json::record<R>("QueryDiagnostic",
        json::field("code", &R::code),
        json::field("message", &R::message),
        json::field("path", &R::path));
    return d;
}

VLX_JSON_RECORD(QueryRejected) {
    using R = QueryRejected;
    static const auto d = json::record<R>("QueryRejected",
        json::field("status", &R::status),
        json::field("code", &R::code),
        json::field("message", &R::message),
        json::field("diagnostics", &R::diagnostics),
        json::field("requestId", &R::request_id).omit_if_absent());
    return d;
}

VLX_JSON_UNION(QueryResult) {
    // The order decides: the page is tried first. An object with status, code, message and
    // diagnostics but no columns or rows fails as a page and is then read as a rejection.
    static const auto d = json::untagged_union("QueryResult", &QueryResult::value,
        json::alternative<QueryResponse>(), json::alternative<QueryRejected>());
    return d;
}

VLX_JSON_RECORD(QueryRowsInput) {
    using R = QueryRowsInput;
    // With only limit set to 50 this gives {"limit":50}; with nothing set it gives {}. An empty
    // projection is left out and not sent as an empty list.
    static const auto d = json::record<R>("QueryRowsInput",
        json::field("query", &R::query).omit_if_absent(),
        json::field("columns", &R::columns).defaulted().omit_if_empty(),
        json::field("limit", &R::limit).omit_if_absent(),
        json::field("cursor", &R::cursor).omit_if_absent(),
        json::field("offset", &R::offset).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetRowOutput) {
    using R = GetRowOutput;
    static const auto d = json::record<R>("GetRowOutput",
        json::field("columns", &R::columns),
        json::field("row", &R::row));
    return d;
}

VLX_JSON_RECORD(SqlQueryColumn) {
    using R = SqlQueryColumn;
    static const auto d = json::record<R>("SqlQueryColumn",
        json::field("name", &R::name),
        json::field("pgType", &R::pg_type));
    return d;
}

VLX_JSON_RECORD(SqlQueryResponse) {
    using R = SqlQueryResponse;
    // Cells here are matched to columns by position, as SqlQueryColumn has no id; reordering
    // columns without the rows would mislabel values.
    static const auto d = json::record<R>("SqlQueryResponse",
        json::field("columns", &R::columns),
        json::field("rows", &R::rows),
        json::field("rowCount", &R::row_count),
        json::field("durationMs", &R::duration_ms));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
