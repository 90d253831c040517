/*
 * Ties the SQL view records to their JSON keys: the summary, the detail and the plan of a view,
 * with the columns and schema difference they hold. Each descriptor is built once, in a static
 * local on the first call. A plan may hold a SqlViewSchemaDiff, whose lists are made of
 * SqlViewColumn and SqlViewColumnChange. Optional fields are marked both defaulted and omitted
 * when absent, so they may be missing on reading and are left out on writing.
 */
#include "records/kelt/sql_views.h"

namespace vlx::records::kelt {

VLX_JSON_RECORD(SqlViewColumn) {
    using R = SqlViewColumn;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("SqlViewColumn",
        json::field("name", &R::name),
        json::field("pgType", &R::pg_type),
        json::field("keltType", &R::kelt_type));
    return d;
}

VLX_JSON_RECORD(SqlViewColumnChange) {
    using R = SqlViewColumnChange;
    // Only the name is required. A column changed from integer to text can carry both types, while
    // a removed one can leave out nextType.
    static const auto d = json::record<R>("SqlViewColumnChange",
        json::field("name", &R::name),
        json::field("previousType", &R::previous_type).defaulted().omit_if_absent(),
        json::field("nextType", &R::next_type).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(SqlViewSchemaDiff) {
    using R = SqlViewSchemaDiff;
    // None of the four lists has an omit rule, so a difference without changes still has all four
    // keys, which sets it apart from a plan with no diff at all.
    static const auto d = json::record<R>("SqlViewSchemaDiff",
        json::field("added", &R::added),
        json::field("removed", &R::removed),
        json::field("retyped", &R::retyped),
        json::field("unchanged", &R::unchanged));
    return d;
}

VLX_JSON_RECORD(SqlViewSummary) {
    using R = SqlViewSummary;
    static const auto d = json::record<R>("SqlViewSummary",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("description", &R::description).defaulted().omit_if_absent(),
        json::field("physicalName", &R::physical_name),
        json::field("status", &R::status),
        json::field("generation", &R::generation),
        json::field("archivedAt", &R::archived_at).defaulted().omit_if_absent(),
        json::field("updatedAt", &R::updated_at));
    return d;
}

VLX_JSON_RECORD(SqlViewDetail) {
    using R = SqlViewDetail;
    // The first nine fields repeat SqlViewSummary, key for key and in the same order. The two
    // structs share no base, so a change to a common field has to be made in both descriptors.
    static const auto d = json::record<R>("SqlViewDetail",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("description", &R::description).defaulted().omit_if_absent(),
        json::field("physicalName", &R::physical_name),
        json::field("status", &R::status),
        json::field("generation", &R::generation),
        json::field("archivedAt", &R::archived_at).defaulted().omit_if_absent(),
        json::field("updatedAt", &R::updated_at),
        json::field("physicalSql", &R::physical_sql),
        json::field("columns", &R::columns).defaulted().omit_if_empty(),
        json::field("hasVlxId", &R::has_vlx_id).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(SqlViewPlan) {
    using R = SqlViewPlan;
    // columns and hasVlxId are required here, though SqlViewDetail lets both be missing.
    // existingId and physicalName may be absent, so code that uses a plan must check them first.
    static const auto d = json::record<R>("SqlViewPlan",
        json::field("action", &R::action),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("existingId", &R::existing_id).defaulted().omit_if_absent(),
        json::field("physicalName", &R::physical_name).defaulted().omit_if_absent(),
        json::field("columns", &R::columns),
        json::field("hasVlxId", &R::has_vlx_id),
        json::field("breaking", &R::breaking),
        json::field("warnings", &R::warnings),
        json::field("diff", &R::diff).defaulted().omit_if_absent());
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
