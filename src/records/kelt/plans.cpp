/*
 * Maps the answers of planning and applying a table to JSON. A plan holds an optional title change
 * by value and three raw lists of changes, whose elements are decoded later through the
 * descriptors above it. Column and option changes reuse record types from tables.h, so an edit to
 * those types also alters what a plan can hold.
 */
#include "records/kelt/plans.h"

namespace vlx::records::kelt {

VLX_JSON_RECORD(TableTitlePlanChange) {
    using R = TableTitlePlanChange;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("TableTitlePlanChange",
        json::field("action", &R::action),
        json::field("current", &R::current),
        json::field("desired", &R::desired));
    return d;
}

// `current` and `desired` are optionals without `omit_if_absent`, so an empty side is not marked
// to be dropped.
VLX_JSON_RECORD(TableSchemaPlanChange) {
    using R = TableSchemaPlanChange;
    static const auto d = json::record<R>("TableSchemaPlanChange",
        json::field("action", &R::action),
        json::field("current", &R::current),
        json::field("desired", &R::desired));
    return d;
}

VLX_JSON_RECORD(TableSelectOptionPlanChange) {
    using R = TableSelectOptionPlanChange;
    static const auto d = json::record<R>("TableSelectOptionPlanChange",
        json::field("action", &R::action),
        json::field("columnName", &R::column_name),
        json::field("current", &R::current),
        json::field("desired", &R::desired));
    return d;
}

VLX_JSON_RECORD(TableUniqueConstraintPlanChange) {
    using R = TableUniqueConstraintPlanChange;
    static const auto d = json::record<R>("TableUniqueConstraintPlanChange",
        json::field("action", &R::action),
        json::field("columns", &R::columns));
    return d;
}

// `uniqueConstraintChanges` is the only key marked `defaulted`. `no_changes()` reads the title
// change and the three lists, not `action` or `destructive`: with no title change and lists of 0,
// 1 and 0 elements it returns false.
VLX_JSON_RECORD(TablePlanResponse) {
    using R = TablePlanResponse;
    static const auto d = json::record<R>("TablePlanResponse",
        json::field("currentFingerprint", &R::current_fingerprint),
        json::field("planFingerprint", &R::plan_fingerprint),
        json::field("action", &R::action),
        json::field("tableTitleChange", &R::table_title_change),
        json::field("changes", &R::changes),
        json::field("selectOptionChanges", &R::select_option_changes),
        json::field("uniqueConstraintChanges", &R::unique_constraint_changes).defaulted(),
        json::field("destructive", &R::destructive));
    return d;
}

// The answer carries just the table's id, with no new fingerprint for a further apply.
VLX_JSON_RECORD(TableApplyResponse) {
    static const auto d = json::record<TableApplyResponse>("TableApplyResponse",
        json::field("tableId", &TableApplyResponse::table_id).id());
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
