/*
 * Ties the members of the usage records to the JSON keys of the service, one descriptor per
 * record. Each descriptor is a function-local static, built on the first call and returned
 * unchanged by later ones.
 */
#include "records/usage.h"

namespace vlx {

VLX_JSON_RECORD(WorkerUsageSummary) {
    using R = WorkerUsageSummary;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("WorkerUsageSummary",
        json::field("sandboxCount", &R::sandbox_count),
        json::field("credits", &R::credits),
        json::field("activeCpuDurationMs", &R::active_cpu_duration_ms),
        json::field("durationMs", &R::duration_ms),
        json::field("networkIngressBytes", &R::network_ingress_bytes),
        json::field("networkEgressBytes", &R::network_egress_bytes));
    return d;
}

VLX_JSON_RECORD(WorkerUsageBucket) {
    using R = WorkerUsageBucket;
    // `creditsMicro` counts whole millionths, while `credits` in the summary is a double in full
    // credits: 2500000 here equals 2.5 there, so convert before comparing the two.
    static const auto d = json::record<R>("WorkerUsageBucket",
        json::field("day", &R::day),
        json::field("sandboxCount", &R::sandbox_count),
        json::field("creditsMicro", &R::credits_micro),
        json::field("activeCpuDurationMs", &R::active_cpu_duration_ms),
        json::field("durationMs", &R::duration_ms),
        json::field("networkIngressBytes", &R::network_ingress_bytes),
        json::field("networkEgressBytes", &R::network_egress_bytes));
    return d;
}

VLX_JSON_RECORD(GetWorkerUsageResponse) {
    using R = GetWorkerUsageResponse;
    // `dailyUsage` alone is defaulted, so a reply without it still decodes; the other three keys
    // must be present.
    static const auto d = json::record<R>("GetWorkerUsageResponse",
        json::field("worker", &R::worker),
        json::field("days", &R::days),
        json::field("usage", &R::usage),
        json::field("dailyUsage", &R::daily_usage).defaulted());
    return d;
    // clang-format on
}

}  // namespace vlx
