/*
 * Describes the JSON form of the cluster's status and of the sizes on offer. The sizes response
 * holds its tiers as raw text, so the tier descriptor comes into play when an element is decoded,
 * not when the response is read.
 */
#include "records/kelt/cluster.h"

namespace vlx::records::kelt {

// The optional members carry `omit_if_absent` alone, without the `defaulted` that the catalog
// records pair with it.
VLX_JSON_RECORD(ClusterStatus) {
    using R = ClusterStatus;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("ClusterStatus",
        json::field("spaceId", &R::space_id),
        json::field("status", &R::status),
        json::field("provider", &R::provider).omit_if_absent(),
        json::field("size", &R::size).omit_if_absent(),
        json::field("availableSizes", &R::available_sizes),
        json::field("jobId", &R::job_id).id().omit_if_absent(),
        json::field("readRoleReady", &R::read_role_ready));
    return d;
}

// The key "default" is a C++ keyword and cannot name a member, so it maps to `is_default`.
VLX_JSON_RECORD(ClusterSizeTier) {
    using R = ClusterSizeTier;
    static const auto d = json::record<R>("ClusterSizeTier",
        json::field("name", &R::name),
        json::field("default", &R::is_default),
        json::field("vcpu", &R::vcpu),
        json::field("memoryGb", &R::memory_gb),
        json::field("minStorageGb", &R::min_storage_gb),
        json::field("maxStorageGb", &R::max_storage_gb));
    return d;
}

VLX_JSON_RECORD(ClusterSizesResponse) {
    static const auto d = json::record<ClusterSizesResponse>("ClusterSizesResponse",
        json::field("sizes", &ClusterSizesResponse::sizes));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
