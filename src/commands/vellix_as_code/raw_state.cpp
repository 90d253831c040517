#include "commands/vellix_as_code/raw_state.h"

#include <set>

#include "json/member.h"

namespace vlx::vellix_as_code {

namespace {

constexpr std::string_view kPointerHint = "Update the state file with a valid pointer, or start a new named state.";
constexpr std::string_view kPriorRunHint =
    "Apply from a state produced by a prior successful run, or start a new named state.";

bool is_text(const nlohmann::json* value, std::string_view text) {
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The workspace the legacy property mappings belong to.
std::optional<std::string> property_mapping_workspace(const RawState& raw, const PointerMap& migrated) {
    if (raw.meta) return raw.meta->workspace_id;
    for (const PointerMap* map : {&raw.resource_id_to_resource_pointers, &migrated}) {
        for (const auto& [id, pointer] : *map) {
            if (!is_text(json_member(pointer, "type"), "space")) continue;
            const nlohmann::json* chosen = json_member(pointer, "id");
            if (chosen == nullptr) chosen = json_member(pointer, "spaceId");
            if (chosen != nullptr && chosen->is_string()) return chosen->get<std::string>();
        }
    }
    std::set<std::string> spaces;
    for (const PointerMap* map : {&raw.resource_id_to_resource_pointers, &migrated}) {
        for (const auto& [id, pointer] : *map) {
            const nlohmann::json* space = json_member(pointer, "spaceId");
            if (space == nullptr || !space->is_string()) continue;
            if (is_text(json_member(pointer, "type"), "collection_property")) continue;
            spaces.insert(space->get<std::string>());
        }
    }
    if (spaces.size() == 1) return *spaces.begin();
    return std::nullopt;
}

}  // namespace

VLX_JSON_RECORD(StateMeta) {
    using M = StateMeta;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<M>("StateMeta",
                                          json::field("workspaceId", &M::workspace_id),
                                          json::field("lastAppliedAtMs", &M::last_applied_at_ms),
                                          json::field("lastScript", &M::last_script).defaulted().omit_if_absent(),
                                          json::field("createdRecordCounts", &M::created_record_counts).defaulted());
    return d;
}

VLX_JSON_RECORD(RawState) {
    using S = RawState;
    static const auto d = json::record<S>(
        "RawState",
        json::field("resourceIdToResourcePointers", &S::resource_id_to_resource_pointers).defaulted(),
        json::field("resourceIdToPointerMappings", &S::resource_id_to_pointer_mappings).defaulted().omit_if_empty(),
        json::field("resourceIdToPropertyIdMappings", &S::resource_id_to_property_id_mappings)
            .defaulted()
            .omit_if_empty(),
        json::field("meta", &S::meta).defaulted().omit_if_absent());
    return d;
    // clang-format on
}

Result<RawState> migrate_state(RawState raw) {
    PointerMap legacy = std::move(raw.resource_id_to_pointer_mappings);
    PointerMap properties = std::move(raw.resource_id_to_property_id_mappings);
    raw.resource_id_to_pointer_mappings.clear();
    raw.resource_id_to_property_id_mappings.clear();
    for (const auto& [id, pointer] : raw.resource_id_to_resource_pointers) {
        legacy.erase(id);
        properties.erase(id);
    }
    for (const auto& [id, pointer] : legacy) {
        if (properties.contains(id)) {
            return CliError::other("resourceId '" + id + "' appears in both legacy mapping fields.",
                                   "Remove one duplicate mapping, then run the command again.");
        }
    }

    PointerMap migrated;
    for (auto& [id, pointer] : legacy) {
        if (!pointer.is_object()) {
            return CliError::other("legacy pointer for resourceId '" + id + "' is not an object.",
                                   std::string(kPointerHint));
        }
        const nlohmann::json* table = json_member(pointer, "table");
        if (table == nullptr || !table->is_string() || table->get_ref<const std::string&>().empty()) {
            return CliError::other("legacy pointer for resourceId '" + id + "' has no table type.",
                                   std::string(kPointerHint));
        }
        for (std::string_view field : {"id", "spaceId"}) {
            const nlohmann::json* value = json_member(pointer, field);
            if (value == nullptr || !value->is_string()) {
                return CliError::other(
                    "legacy pointer for resourceId '" + id + "' has no string " + std::string(field) + ".",
                    std::string(kPointerHint));
            }
        }
        nlohmann::json converted = pointer;
        nlohmann::json type = converted["table"];
        converted.erase("table");
        converted["type"] = std::move(type);
        migrated.emplace(id, std::move(converted));
    }

    if (!properties.empty()) {
        auto workspace = property_mapping_workspace(raw, migrated);
        if (!workspace) {
            return CliError::other(
                "legacy property mappings cannot be migrated because the state has no workspace binding.",
                std::string(kPriorRunHint));
        }
        for (const auto& [id, value] : properties) {
            if (!value.is_string()) {
                return CliError::other("legacy property mapping for resourceId '" + id + "' is not a string.",
                                       std::string(kPriorRunHint));
            }
            migrated[id] = {{"id", value}, {"spaceId", *workspace}, {"type", "collection_property"}};
        }
    }
    for (auto& [id, pointer] : raw.resource_id_to_resource_pointers) migrated[id] = std::move(pointer);
    raw.resource_id_to_resource_pointers = std::move(migrated);
    return raw;
}

}  // namespace vlx::vellix_as_code
