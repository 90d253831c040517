// The body of an as-code state file (one per environment and workspace under
// the configuration directory) and its bookkeeping part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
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

// Resource ID to the pointer of the record that stands for it. A pointer is kept as it is,
// without interpretation: any JSON value, as its compact text, the map in the order of its IDs.
using PointerMap = json::RawMap<json::RawValue>;

// Written with the current pointers first, then the meta (left out when
// there is none); the two older pointer maps are only read, and are empty
// (so left out) once a state has been migrated.
struct RawState {
    PointerMap resource_id_to_resource_pointers;
    PointerMap resource_id_to_pointer_mappings;
    PointerMap resource_id_to_property_id_mappings;
    std::optional<StateMeta> meta;

    bool operator==(const RawState&) const = default;
};
VLX_JSON_RECORD(RawState);

// Turns the two older layouts (pointer mappings with "table", property
// mappings) into current pointers. The error is the reason alone, with its
// hint; the state store puts it under "Failed to migrate state file <path>: ".
Result<RawState> migrate_state(RawState raw);

// The entries of `older` and `newer` in one map, the value of `newer` where a key is in both;
// both are given up.
PointerMap merge_pointers(PointerMap older, PointerMap newer);

// Member `key` of a value kept as its compact text (a pointer, a task's result), as its compact
// text; none when the value is no object or has no such member.
std::optional<std::string_view> object_member(std::string_view value, std::string_view key);
// Member `key` of a pointer when it is a string, decoded; none otherwise.
std::optional<std::string> pointer_string(std::string_view pointer, std::string_view key);
// Whether member `key` of a pointer is the string `text`.
bool pointer_member_is(std::string_view pointer, std::string_view key, std::string_view text);

// The compact text of the pointer {"id": <id_text>, "spaceId": space_id, "type": type}, of an ID
// given as its compact text.
std::string pointer_text(std::string_view id_text, std::string_view space_id, std::string_view type);
// The compact text of a pointer of the older layout, given as its members, in the current
// layout: its "table" member becomes its "type".
std::string current_pointer(const PointerMap& legacy_members);

}  // namespace vlx::vellix_as_code
