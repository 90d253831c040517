/*
 * Maps background jobs to JSON in three levels: the list holds jobs as raw text, and a job holds
 * its progress as a nested optional record. Decoding a job therefore also uses the progress
 * descriptor, while the list descriptor leaves the jobs undecoded.
 */
#include "records/kelt/jobs.h"

namespace vlx::records::kelt {

// Progress with all three members empty is not the same as no progress: `JobRecord` compares an
// engaged but empty `progress` as unequal to an absent one.
VLX_JSON_RECORD(JobProgress) {
    using R = JobProgress;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("JobProgress",
        json::field("rowsWritten", &R::rows_written).defaulted().omit_if_absent(),
        json::field("rowsDeleted", &R::rows_deleted).defaulted().omit_if_absent(),
        json::field("stage", &R::stage).defaulted().omit_if_absent());
    return d;
}

// Only `id`, `kind`, `status` and `createdAt` lack `defaulted`; the other sixteen members are
// optionals with both markers. Code that reads them has to test for a value first, since an absent
// `attempts` differs from 0 attempts.
VLX_JSON_RECORD(JobRecord) {
    using R = JobRecord;
    static const auto d = json::record<R>("JobRecord",
        json::field("id", &R::id).id(),
        json::field("kind", &R::kind),
        json::field("status", &R::status),
        json::field("label", &R::label).defaulted().omit_if_absent(),
        json::field("targetKind", &R::target_kind).defaulted().omit_if_absent(),
        json::field("targetId", &R::target_id).id().defaulted().omit_if_absent(),
        json::field("columnId", &R::column_id).id().defaulted().omit_if_absent(),
        json::field("columnTitle", &R::column_title).defaulted().omit_if_absent(),
        json::field("attempts", &R::attempts).defaulted().omit_if_absent(),
        json::field("maxAttempts", &R::max_attempts).defaulted().omit_if_absent(),
        json::field("durationMs", &R::duration_ms).defaulted().omit_if_absent(),
        json::field("leaseExpiresAt", &R::lease_expires_at).defaulted().omit_if_absent(),
        json::field("progress", &R::progress).defaulted().omit_if_absent(),
        json::field("error", &R::error).defaulted().omit_if_absent(),
        json::field("pgSqlstate", &R::pg_sqlstate).defaulted().omit_if_absent(),
        json::field("actorKind", &R::actor_kind).defaulted().omit_if_absent(),
        json::field("createdAt", &R::created_at),
        json::field("updatedAt", &R::updated_at).defaulted().omit_if_absent(),
        json::field("startedAt", &R::started_at).defaulted().omit_if_absent(),
        json::field("completedAt", &R::completed_at).defaulted().omit_if_absent());
    return d;
}

// The answer has no cursor or has-more flag, unlike the catalog's pages.
VLX_JSON_RECORD(JobListResponse) {
    static const auto d = json::record<JobListResponse>("JobListResponse",
        json::field("jobs", &JobListResponse::jobs));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
