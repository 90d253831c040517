/*
 * Ties the inputs of the Kelt tools to their JSON keys, one record for each shape of arguments.
 * Each descriptor is built once, in a static local on the first call. Fields without a rule are
 * written every time; optional ones are left out when absent, empty or at their default, so that
 * the input holds just what the caller set. Some records nest others, such as the table in the
 * plan and apply inputs and the request in the row queries.
 */
#include "records/kelt/tool_inputs.h"

namespace vlx::records::kelt {

// Record descriptors keep one field per line.
// clang-format off

VLX_JSON_RECORD(NoInput) {
    // A record without fields is still an object, so a tool that takes no arguments gets {} and
    // not null.
    static const auto d = json::record<NoInput>("NoInput");
    return d;
}

VLX_JSON_RECORD(TableRef) {
    using R = TableRef;
    static const auto d = json::record<R>("TableRef",
        json::field("tableId", &R::table_id));
    return d;
}

VLX_JSON_RECORD(ViewRef) {
    using R = ViewRef;
    static const auto d = json::record<R>("ViewRef",
        json::field("viewId", &R::view_id));
    return d;
}

VLX_JSON_RECORD(ColumnRef) {
    using R = ColumnRef;
    static const auto d = json::record<R>("ColumnRef",
        json::field("tableId", &R::table_id),
        json::field("columnId", &R::column_id));
    return d;
}

VLX_JSON_RECORD(ColumnTitleInput) {
    using R = ColumnTitleInput;
    static const auto d = json::record<R>("ColumnTitleInput",
        json::field("tableId", &R::table_id),
        json::field("columnId", &R::column_id),
        json::field("title", &R::title));
    return d;
}

VLX_JSON_RECORD(NewColumnInput) {
    using R = NewColumnInput;
    // config goes by absence here, where DesiredColumn tests config_empty: a config that is
    // present but has neither field set is not dropped by this rule. mutability has no default on
    // reading, unlike in DesiredColumn.
    static const auto d = json::record<R>("NewColumnInput",
        json::field("tableId", &R::table_id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("columnType", &R::column_type),
        json::field("mutability", &R::mutability),
        json::field("config", &R::config).omit_if_absent(),
        json::field("selectOptions", &R::select_options).defaulted().omit_if_empty());
    return d;
}

VLX_JSON_RECORD(TablePageInput) {
    using R = TablePageInput;
    // Without a cursor the input is {}, which asks for no particular page.
    static const auto d = json::record<R>("TablePageInput",
        json::field("cursor", &R::cursor).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(TablePlanInput) {
    using R = TablePlanInput;
    static const auto d = json::record<R>("TablePlanInput",
        json::field("table", &R::table));
    return d;
}

VLX_JSON_RECORD(TableApplyInput) {
    using R = TableApplyInput;
    // Carries the same table key as TablePlanInput, plus two fingerprints. Neither has an omit
    // rule, so both keys are part of every apply input. The keys are listed in ascending order.
    static const auto d = json::record<R>("TableApplyInput",
        json::field("expectedCurrentFingerprint", &R::expected_current_fingerprint),
        json::field("planFingerprint", &R::plan_fingerprint),
        json::field("table", &R::table));
    return d;
}

VLX_JSON_RECORD(TableRowsInput) {
    using R = TableRowsInput;
    // request holds the query itself and tableId says where it runs; ViewRowsInput differs only in
    // naming a view, so a change to one usually belongs in the other.
    static const auto d = json::record<R>("TableRowsInput",
        json::field("request", &R::request),
        json::field("tableId", &R::table_id));
    return d;
}

VLX_JSON_RECORD(ViewRowsInput) {
    using R = ViewRowsInput;
    static const auto d = json::record<R>("ViewRowsInput",
        json::field("request", &R::request),
        json::field("viewId", &R::view_id));
    return d;
}

VLX_JSON_RECORD(CatalogPageInput) {
    using R = CatalogPageInput;
    // With no kinds, includeArchived at its default and no cursor, the input is {}. An empty kinds
    // list is not sent, so it can't be used to ask for no kinds at all.
    static const auto d = json::record<R>("CatalogPageInput",
        json::field("kinds", &R::kinds).defaulted().omit_if_empty(),
        json::field("includeArchived", &R::include_archived).defaulted().omit_if_default(),
        json::field("cursor", &R::cursor).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(JobRef) {
    using R = JobRef;
    static const auto d = json::record<R>("JobRef",
        json::field("jobId", &R::job_id));
    return d;
}

VLX_JSON_RECORD(JobListInput) {
    using R = JobListInput;
    // Both filters vanish when empty, so an empty list means no filter and not a filter that
    // matches nothing.
    static const auto d = json::record<R>("JobListInput",
        json::field("statuses", &R::statuses).defaulted().omit_if_empty(),
        json::field("kinds", &R::kinds).defaulted().omit_if_empty(),
        json::field("limit", &R::limit).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(SqlViewRef) {
    using R = SqlViewRef;
    // One key takes either form, so the caller need not find out which of the two it was given.
    static const auto d = json::record<R>("SqlViewRef",
        json::field("idOrName", &R::id_or_name));
    return d;
}

VLX_JSON_RECORD(SqlViewInput) {
    using R = SqlViewInput;
    // allowBreaking is written only when it differs from its default, so a request that permits a
    // breaking change says so openly. title and description are left out when absent, which
    // differs from sending an empty text.
    static const auto d = json::record<R>("SqlViewInput",
        json::field("name", &R::name),
        json::field("sql", &R::sql),
        json::field("title", &R::title).omit_if_absent(),
        json::field("description", &R::description).omit_if_absent(),
        json::field("allowBreaking", &R::allow_breaking).defaulted().omit_if_default());
    return d;
}

VLX_JSON_RECORD(SqlQueryInput) {
    using R = SqlQueryInput;
    // Without timeoutMs the input sets no time limit of its own.
    static const auto d = json::record<R>("SqlQueryInput",
        json::field("sql", &R::sql),
        json::field("timeoutMs", &R::timeout_ms).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(ClusterProvisionInput) {
    using R = ClusterProvisionInput;
    static const auto d = json::record<R>("ClusterProvisionInput",
        json::field("size", &R::size).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(DataSourceSyncInput) {
    using R = DataSourceSyncInput;
    // The data source and database inputs use snake case keys, unlike the camel case of the
    // records above; changing them to match would send keys of another name.
    static const auto d = json::record<R>("DataSourceSyncInput",
        json::field("data_source_id", &R::data_source_id),
        json::field("trigger", &R::trigger));
    return d;
}

VLX_JSON_RECORD(DataSourceRef) {
    using R = DataSourceRef;
    static const auto d = json::record<R>("DataSourceRef",
        json::field("data_source_id", &R::data_source_id));
    return d;
}

VLX_JSON_RECORD(CreateDatabaseInput) {
    using R = CreateDatabaseInput;
    // The idempotency key is left out when absent, and nothing here makes one up, so a caller that
    // wants repeated requests tied together has to supply the same key each time.
    static const auto d = json::record<R>("CreateDatabaseInput",
        json::field("parent_page_id", &R::parent_page_id),
        json::field("table_id", &R::table_id),
        json::field("idempotency_key", &R::idempotency_key).omit_if_absent());
    return d;
}

// clang-format on

}  // namespace vlx::records::kelt
