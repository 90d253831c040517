/*
 * Maps the data source answers, whose keys are spelled exactly like the C++ members, unlike the
 * camelCase keys of the neighbouring records. Two of the records are containers: the subsets
 * answer holds views and the sync status holds unsupported views, both as raw element text that is
 * decoded through the element's own descriptor later. The other records stand alone.
 */
#include "records/kelt/datasources.h"

namespace vlx::records::kelt {

// Six members are `std::optional` yet carry no marker, so an empty one is not flagged for omission
// as in the sync status. That keeps an unknown `included_rows` distinct from a count of 0, and an
// unknown `has_more_rows` distinct from false.
VLX_JSON_RECORD(ViewSubset) {
    using R = ViewSubset;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("ViewSubset",
        json::field("view_id", &R::view_id),
        json::field("name", &R::name),
        json::field("limit", &R::limit),
        json::field("filter", &R::filter),
        json::field("state", &R::state),
        json::field("included_rows", &R::included_rows),
        json::field("has_more_rows", &R::has_more_rows),
        json::field("matching_rows_estimate", &R::matching_rows_estimate),
        json::field("spilling_since", &R::spilling_since),
        json::field("subset_edited_at", &R::subset_edited_at),
        json::field("problems", &R::problems));
    return d;
}

// Of the three identifiers only `table_id` is marked `id()`; the others are mapped as plain
// strings. `last_full_sync_started_at` is a number here, while the sync status below holds its
// times as text.
VLX_JSON_RECORD(DataSourceSubsets) {
    using R = DataSourceSubsets;
    static const auto d = json::record<R>("DataSourceSubsets",
        json::field("data_source_id", &R::data_source_id),
        json::field("table_id", &R::table_id).id(),
        json::field("model_view_id", &R::model_view_id),
        json::field("last_full_sync_started_at", &R::last_full_sync_started_at),
        json::field("views", &R::views));
    return d;
}

VLX_JSON_RECORD(UnsupportedViewSummary) {
    using R = UnsupportedViewSummary;
    static const auto d = json::record<R>("UnsupportedViewSummary",
        json::field("view_id", &R::view_id),
        json::field("name", &R::name),
        json::field("problems", &R::problems));
    return d;
}

// `unsupported_views` is `defaulted` without `omit_if_absent`, because a list has no absent state
// apart from being empty. The three optional texts carry both markers. `state` alone does not tell
// whether a sync is under way: with `force_run_pending` true it still is, whatever `state` says.
VLX_JSON_RECORD(SyncDataSourceStatus) {
    using R = SyncDataSourceStatus;
    static const auto d = json::record<R>("SyncDataSourceStatus",
        json::field("data_source_id", &R::data_source_id),
        json::field("sync_id", &R::sync_id),
        json::field("state", &R::state),
        json::field("force_run_pending", &R::force_run_pending),
        json::field("requested", &R::requested),
        json::field("scheduled", &R::scheduled),
        json::field("limit", &R::limit),
        json::field("last_succeeded_at", &R::last_succeeded_at).defaulted().omit_if_absent(),
        json::field("last_failed_at", &R::last_failed_at).defaulted().omit_if_absent(),
        json::field("last_error_message", &R::last_error_message).defaulted().omit_if_absent(),
        json::field("consecutive_failure_count", &R::consecutive_failure_count),
        json::field("unsupported_views", &R::unsupported_views).defaulted());
    return d;
}

// `cleanup_queued` is an optional bool with three states: true, false and not reported. Testing
// the optional itself tells only whether a value was given, not whether cleanup was queued.
VLX_JSON_RECORD(DetachDataSourceResponse) {
    using R = DetachDataSourceResponse;
    static const auto d = json::record<R>("DetachDataSourceResponse",
        json::field("status", &R::status),
        json::field("data_source_id", &R::data_source_id),
        json::field("sync_id", &R::sync_id).defaulted().omit_if_absent(),
        json::field("view_id", &R::view_id).defaulted().omit_if_absent(),
        json::field("cleanup_queued", &R::cleanup_queued).defaulted().omit_if_absent());
    return d;
}

// No field is optional, so the identifiers have the same place in the record whether `created` is
// true or false.
VLX_JSON_RECORD(CreatedDatabase) {
    using R = CreatedDatabase;
    static const auto d = json::record<R>("CreatedDatabase",
        json::field("created", &R::created),
        json::field("database_id", &R::database_id),
        json::field("data_source_id", &R::data_source_id),
        json::field("view_id", &R::view_id),
        json::field("model_view_id", &R::model_view_id),
        json::field("table_id", &R::table_id).id());
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
