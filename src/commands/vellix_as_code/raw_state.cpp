#include "commands/vellix_as_code/raw_state.h"

namespace vlx {

VLX_JSON_RECORD(StateMeta) {
    using M = StateMeta;
    static const auto d = json::record<M>("StateMeta",
                                          json::field("workspaceId", &M::workspace_id),
                                          json::field("lastAppliedAtMs", &M::last_applied_at_ms),
                                          json::field("lastScript", &M::last_script).defaulted(),
                                          json::field("createdRecordCounts", &M::created_record_counts).defaulted());
    return d;
}

VLX_JSON_RECORD(RawState) {
    using S = RawState;
    static const auto d = json::record<S>(
        "RawState",
        json::field("resourceIdToResourcePointers", &S::resource_id_to_resource_pointers).defaulted(),
        json::field("resourceIdToPointerMappings", &S::resource_id_to_pointer_mappings).defaulted(),
        json::field("resourceIdToPropertyIdMappings", &S::resource_id_to_property_id_mappings).defaulted(),
        json::field("meta", &S::meta).defaulted());
    return d;
}

}  // namespace vlx
