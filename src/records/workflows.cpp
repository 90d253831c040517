/*
 * Maps a capability's workflow summary, and the answer to starting a run, to their JSON keys.
 */
#include "records/workflows.h"

namespace vlx {

// The `omit_if` predicate answers true for both values, so `disabled` is read but not written:
// {"disabled": true} decodes as paused, yet reading the written form back gives false.
VLX_JSON_RECORD(WorkflowCapabilitySummary) {
    using R = WorkflowCapabilitySummary;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("WorkflowCapabilitySummary",
        json::field("disabled", &R::disabled).defaulted().omit_if([](const bool&) { return true; }),
        json::field("name", &R::name),
        json::field("description", &R::description),
        json::field("triggerTypes", &R::trigger_types),
        json::field("manualInputSchema", &R::manual_input_schema).defaulted().omit_if_absent(),
        json::field("connections", &R::connections).defaulted().omit_if_absent());
    return d;
}

// Neither key has a default, so an answer lacking one does not decode.
VLX_JSON_RECORD(TriggerResult) {
    static const auto d = json::record<TriggerResult>("TriggerResult",
        json::field("status", &TriggerResult::status),
        json::field("runId", &TriggerResult::run_id).id());
    return d;
    // clang-format on
}

}  // namespace vlx
