// Kelt-backed data sources: the subsets their views sync
// (get_data_source_subsets), the sync status (kelt_sync_data_source), the
// outcome of a detach (kelt_detach_data_source), the database made from a
// Kelt table (create_database_from_kelt_table), and the data sources a
// database of the public API names. Keys are snake_case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::records::kelt {

// `state` is the service's text: incomplete, fits, spills, unsupported.
struct ViewSubset {
    std::string view_id;
    std::string name;
    std::uint64_t limit = 0;
    std::optional<json::RawValue> filter;  // held as received, as text
    std::string state;
    std::optional<std::uint64_t> included_rows;
    std::optional<bool> has_more_rows;
    std::optional<std::uint64_t> matching_rows_estimate;
    std::optional<std::int64_t> spilling_since;
    std::optional<std::int64_t> subset_edited_at;
    json::RawList<std::string> problems;  // kept as text

    bool operator==(const ViewSubset&) const = default;
};

struct DataSourceSubsets {
    std::string data_source_id;
    std::string table_id;
    std::string model_view_id;
    std::optional<std::int64_t> last_full_sync_started_at;  // milliseconds since the epoch
    json::RawList<ViewSubset> views;                        // each view kept as text, decoded when printed

    bool operator==(const DataSourceSubsets&) const = default;
};

// A view whose subset cannot sync; the sync skips it.
struct UnsupportedViewSummary {
    std::string view_id;
    std::string name;
    json::RawList<std::string> problems;  // kept as text

    bool operator==(const UnsupportedViewSummary&) const = default;
};

// A sync is under way while `force_run_pending` or `state` is "running" or
// "neverRun"; "failed" ends it as a failure.
struct SyncDataSourceStatus {
    std::string data_source_id;
    std::string sync_id;
    std::string state;
    bool force_run_pending = false;
    bool requested = false;
    bool scheduled = false;
    std::uint64_t limit = 0;
    std::optional<std::string> last_succeeded_at;
    std::optional<std::string> last_failed_at;
    std::optional<std::string> last_error_message;
    std::uint64_t consecutive_failure_count = 0;
    json::RawList<UnsupportedViewSummary> unsupported_views;  // each kept as text, decoded when printed

    bool operator==(const SyncDataSourceStatus&) const = default;
};

// `status` "alreadyDetached": the data source had been detached before.
struct DetachDataSourceResponse {
    std::string status;
    std::string data_source_id;
    std::optional<std::string> sync_id;
    std::optional<std::string> view_id;
    std::optional<bool> cleanup_queued;

    bool operator==(const DetachDataSourceResponse&) const = default;
};

// `created` false: the table already had this database.
struct CreatedDatabase {
    bool created = false;
    std::string database_id;
    std::string data_source_id;
    std::string view_id;
    std::string model_view_id;
    std::string table_id;

    bool operator==(const CreatedDatabase&) const = default;
};

VLX_JSON_RECORD(ViewSubset);
VLX_JSON_RECORD(DataSourceSubsets);
VLX_JSON_RECORD(UnsupportedViewSummary);
VLX_JSON_RECORD(SyncDataSourceStatus);
VLX_JSON_RECORD(DetachDataSourceResponse);
VLX_JSON_RECORD(CreatedDatabase);

}  // namespace vlx::records::kelt
