// The body of an as-code state file (one per environment and workspace under
// the configuration directory) and its bookkeeping part.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::vellix_as_code {

struct StateMeta {
    std::string workspace_id;
    // Milliseconds since 1970-01-01 UTC of the last apply.
    std::uint64_t last_applied_at_ms = 0;
    std::optional<std::string> last_script;
    json::RawMap<std::uint64_t> created_record_counts;

    bool operator==(const StateMeta&) const = default;
};
VLX_JSON_RECORD(StateMeta);

// Written with the current pointers first, then the meta (left out when
// there is none); the two older pointer maps are only read, and are empty
// (so left out) once a state has been migrated.
struct RawState {
    // Values are kept as they are, without interpretation.
    std::map<std::string, nlohmann::json> resource_id_to_resource_pointers;
    std::map<std::string, nlohmann::json> resource_id_to_pointer_mappings;
    std::map<std::string, nlohmann::json> resource_id_to_property_id_mappings;
    std::optional<StateMeta> meta;

    bool operator==(const RawState&) const = default;
};
VLX_JSON_RECORD(RawState);

using PointerMap = std::map<std::string, nlohmann::json>;

// Turns the two older layouts (pointer mappings with "table", property
// mappings) into current pointers. The error is the reason alone, with its
// hint; the state store puts it under "Failed to migrate state file <path>: ".
Result<RawState> migrate_state(RawState raw);

}  // namespace vlx::vellix_as_code
