// Kelt background jobs (kelt_list_jobs, kelt_get_job). `kind` and `status`
// are the service's texts; a job is done once its status is "succeeded",
// "failed" or "canceled".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::records::kelt {

struct JobProgress {
    std::optional<std::int64_t> rows_written;
    std::optional<std::int64_t> rows_deleted;
    std::optional<std::string> stage;

    bool operator==(const JobProgress&) const = default;
};

struct JobRecord {
    std::string id;
    std::string kind;
    std::string status;
    std::optional<std::string> label;
    std::optional<std::string> target_kind;
    std::optional<std::string> target_id;
    std::optional<std::string> column_id;
    std::optional<std::string> column_title;
    std::optional<std::int64_t> attempts;
    std::optional<std::int64_t> max_attempts;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> lease_expires_at;
    std::optional<JobProgress> progress;
    std::optional<std::string> error;
    std::optional<std::string> pg_sqlstate;  // SQLSTATE of a database failure
    std::optional<std::string> actor_kind;
    std::string created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> started_at;
    std::optional<std::string> completed_at;

    bool operator==(const JobRecord&) const = default;
};

struct JobListResponse {
    json::RawList<JobRecord> jobs;  // each job kept as text, decoded when printed

    bool operator==(const JobListResponse&) const = default;
};

VLX_JSON_RECORD(JobProgress);
VLX_JSON_RECORD(JobRecord);
VLX_JSON_RECORD(JobListResponse);

}  // namespace vlx::records::kelt
