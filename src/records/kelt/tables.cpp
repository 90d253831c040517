/*
 * Ties the Kelt table records to their JSON keys. The Desired records describe a table as the user
 * declares it, nested from TableDeclaration through DesiredTable and DesiredSchema down to the
 * columns and constraints, and refer to columns by name. The Schema records describe a table as
 * the service returns it, with IDs and statuses. SchemaColumn and MutationColumn get their fields
 * from the shared column_record, so a key added there appears in both.
 */
#include "records/kelt/tables.h"

namespace vlx::records::kelt {

namespace {

// A free function, so that its address can be given to omit_if. A config with just one of its two
// fields set is not empty and is still written.
bool config_empty(const ColumnConfig& c) { return c.empty(); }

// The schema column's description, for SchemaColumn and for MutationColumn,
// which differ only in the name their messages carry.
template <class C>
json::RecordDesc column_record(std::string name) {
    using B = SchemaColumn;
    // Record descriptors keep one field per line.
    // clang-format off
    return json::record<C>(std::move(name),
        json::Field<C, std::string>("id", &B::id),
        json::Field<C, std::string>("name", &B::name),
        json::Field<C, std::string>("title", &B::title),
        json::Field<C, std::string>("physicalName", &B::physical_name),
        json::Field<C, ColumnType>("type", &B::type),
        json::Field<C, ColumnConfig>("config", &B::config).defaulted().omit_if(&config_empty),
        json::Field<C, ColumnMutability>("mutability", &B::mutability),
        json::Field<C, SchemaStatus>("status", &B::status),
        json::Field<C, json::RawList<SelectOption>>("selectOptions", &B::select_options));
}

}  // namespace

VLX_JSON_RECORD(ColumnConfig) {
    using R = ColumnConfig;
    // The keys are in snake case, unlike the camel case of the other records here. As unknown keys
    // are refused, a config written with entityType fails instead of being read as empty.
    static const auto d = json::record<R>("ColumnConfig",
        json::field("entity_type", &R::entity_type).omit_if_absent(),
        json::field("id", &R::id).omit_if_absent())
        .deny_unknown_fields();
    return d;
}

VLX_JSON_RECORD(CreateSelectOption) {
    using R = CreateSelectOption;
    // The color may be left out here, while SelectOption, the form with an id, requires one.
    static const auto d = json::record<R>("CreateSelectOption",
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("color", &R::color).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(DesiredColumn) {
    using R = DesiredColumn;
    // type must be given, even though the struct starts it at Text. mutability may be missing and
    // then takes the struct's ReadOnly, but it has no omit rule. A column read without config,
    // mutability and selectOptions is therefore written back with mutability added and the other
    // two still left out.
    static const auto d = json::record<R>("DesiredColumn",
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("type", &R::type),
        json::field("config", &R::config).defaulted().omit_if(&config_empty),
        json::field("mutability", &R::mutability).defaulted(),
        json::field("selectOptions", &R::select_options).defaulted().omit_if_empty());
    return d;
}

VLX_JSON_RECORD(DesiredUniqueConstraint) {
    // These are column names, because a declared column has no ID yet to refer to;
    // UniqueConstraint holds IDs instead.
    static const auto d = json::record<DesiredUniqueConstraint>("DesiredUniqueConstraint",
        json::field("columns", &DesiredUniqueConstraint::columns));
    return d;
}

VLX_JSON_RECORD(DesiredSchema) {
    using R = DesiredSchema;
    // A declaration may leave out uniqueConstraints, which reads as an empty list; on writing, the
    // key is there even when the list is empty.
    static const auto d = json::record<R>("DesiredSchema",
        json::field("columns", &R::columns),
        json::field("uniqueConstraints", &R::unique_constraints).defaulted());
    return d;
}

VLX_JSON_RECORD(DesiredTable) {
    using R = DesiredTable;
    static const auto d = json::record<R>("DesiredTable",
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("schema", &R::schema));
    return d;
}

VLX_JSON_RECORD(TableDeclaration) {
    static const auto d = json::record<TableDeclaration>("TableDeclaration",
        json::field("table", &TableDeclaration::table));
    return d;
}

VLX_JSON_RECORD(SchemaTable) {
    using R = SchemaTable;
    // The id() mark is set here and in TableSummary, but not on the ids of columns, options or
    // constraints.
    static const auto d = json::record<R>("SchemaTable",
        json::field("id", &R::id).id(),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("physicalName", &R::physical_name),
        json::field("status", &R::status));
    return d;
}

VLX_JSON_RECORD(SelectOption) {
    using R = SelectOption;
    static const auto d = json::record<R>("SelectOption",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("color", &R::color));
    return d;
}

VLX_JSON_RECORD(SchemaColumn) {
    static const auto d = column_record<SchemaColumn>("SchemaColumn");
    return d;
}

VLX_JSON_RECORD(MutationColumn) {
    // MutationColumn inherits its members, so &MutationColumn::id has the type of a pointer to a
    // SchemaColumn member. Deducing the record type from it would give SchemaColumn; column_record
    // therefore names Field<C, ...> outright and lets the base pointer convert to the derived one.
    static const auto d = column_record<MutationColumn>("MutationColumn");
    return d;
}

VLX_JSON_RECORD(UniqueConstraint) {
    using R = UniqueConstraint;
    static const auto d = json::record<R>("UniqueConstraint",
        json::field("id", &R::id),
        json::field("columnIds", &R::column_ids),
        json::field("status", &R::status));
    return d;
}

VLX_JSON_RECORD(TableSchemaResponse) {
    using R = TableSchemaResponse;
    static const auto d = json::record<R>("TableSchemaResponse",
        json::field("table", &R::table),
        json::field("columns", &R::columns),
        json::field("uniqueConstraints", &R::unique_constraints));
    return d;
}

VLX_JSON_RECORD(TableSummary) {
    using R = TableSummary;
    // Serves both the table list and the completion cache, so renaming a key or adding a required
    // one also affects arrays already in the cache.
    static const auto d = json::record<R>("TableSummary",
        json::field("id", &R::id).id(),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("physicalName", &R::physical_name),
        json::field("description", &R::description),
        json::field("status", &R::status),
        json::field("rowCountEstimate", &R::row_count_estimate),
        json::field("updatedAt", &R::updated_at));
    return d;
}

VLX_JSON_RECORD(TableListResponse) {
    using R = TableListResponse;
    static const auto d = json::record<R>("TableListResponse",
        json::field("tables", &R::tables),
        json::field("nextCursor", &R::next_cursor),
        json::field("hasMore", &R::has_more));
    return d;
}

VLX_JSON_RECORD(ApplyRowsOperation) {
    using R = ApplyRowsOperation;
    // Keep the fields in ascending key order (key, type, values), since they are written as
    // listed. key and values start as empty objects because a default nlohmann::json is null; an
    // untouched operation is {"key":{},"type":"upsert","values":{}}.
    static const auto d = json::record<R>("ApplyRowsOperation",
        json::field("key", &R::key),
        json::field("type", &R::type),
        json::field("values", &R::values));
    return d;
}

VLX_JSON_RECORD(ApplyRowsResponse) {
    using R = ApplyRowsResponse;
    static const auto d = json::record<R>("ApplyRowsResponse",
        json::field("accepted", &R::accepted),
        json::field("upserted", &R::upserted),
        json::field("deleted", &R::deleted));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
