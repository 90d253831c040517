// The workspace's Kelt cluster: its status (kelt_get_cluster_status,
// kelt_provision_cluster) and the sizes it can have (kelt_list_cluster_sizes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

// Ready for use once `status` is ready and `read_role_ready` is true.
struct ClusterStatus {
    std::string space_id;
    WorkspaceStorageStatus status = WorkspaceStorageStatus::NotProvisioned;
    std::optional<std::string> provider;
    std::optional<std::string> size;
    json::RawList<std::string> available_sizes;  // kept as text
    std::optional<std::string> job_id;
    bool read_role_ready = false;

    bool operator==(const ClusterStatus&) const = default;
};

struct ClusterSizeTier {
    std::string name;  // what `--size` takes
    bool is_default = false;
    std::uint64_t vcpu = 0;
    std::uint64_t memory_gb = 0;
    std::uint64_t min_storage_gb = 0;
    std::uint64_t max_storage_gb = 0;

    bool operator==(const ClusterSizeTier&) const = default;
};

struct ClusterSizesResponse {
    json::RawList<ClusterSizeTier> sizes;  // each kept as text, decoded when printed

    bool operator==(const ClusterSizesResponse&) const = default;
};

VLX_JSON_RECORD(ClusterStatus);
VLX_JSON_RECORD(ClusterSizeTier);
VLX_JSON_RECORD(ClusterSizesResponse);

}  // namespace vlx::records::kelt
