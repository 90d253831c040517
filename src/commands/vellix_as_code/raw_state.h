// The body of an as-code state file (one per environment and workspace under
// the configuration directory) and its bookkeeping part.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx {

struct StateMeta {
    std::string workspace_id;
    // Milliseconds since 1970-01-01 UTC of the last apply.
    std::uint64_t last_applied_at_ms = 0;
    std::optional<std::string> last_script;
    std::map<std::string, std::uint64_t> created_record_counts;

    bool operator==(const StateMeta&) const = default;
};
VLX_JSON_RECORD(StateMeta);

struct RawState {
    // Values are kept as they are, without interpretation.
    std::map<std::string, nlohmann::json> resource_id_to_resource_pointers;
    std::map<std::string, nlohmann::json> resource_id_to_pointer_mappings;
    std::map<std::string, nlohmann::json> resource_id_to_property_id_mappings;
    std::optional<StateMeta> meta;

    bool operator==(const RawState&) const = default;
};
VLX_JSON_RECORD(RawState);

}  // namespace vlx
