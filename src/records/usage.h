// Records of a worker's usage over the service's window of recent days.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/workers.h"

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// The totals of the window.
struct WorkerUsageSummary {
    std::uint64_t sandbox_count = 0;
    double credits = 0.0;
    std::uint64_t active_cpu_duration_ms = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t network_ingress_bytes = 0;
    std::uint64_t network_egress_bytes = 0;

    bool operator==(const WorkerUsageSummary&) const = default;
};

// The usage of one day; credits in millionths.
struct WorkerUsageBucket {
    std::string day;
    std::uint64_t sandbox_count = 0;
    std::uint64_t credits_micro = 0;
    std::uint64_t active_cpu_duration_ms = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t network_ingress_bytes = 0;
    std::uint64_t network_egress_bytes = 0;

    bool operator==(const WorkerUsageBucket&) const = default;
};

// Reply of workersGetUsage (body: WorkerIdRequest).
struct GetWorkerUsageResponse {
    Worker worker;
    std::uint64_t days = 0;
    WorkerUsageSummary usage;
    json::RawList<WorkerUsageBucket> daily_usage;  // empty when the key is missing; kept as text

    bool operator==(const GetWorkerUsageResponse&) const = default;
};

VLX_JSON_RECORD(WorkerUsageSummary);
VLX_JSON_RECORD(WorkerUsageBucket);
VLX_JSON_RECORD(GetWorkerUsageResponse);

}  // namespace vlx
