/*
 * Reads, edits and migrates the pointer maps of a state file while keeping each pointer as compact
 * JSON text. The small helpers look up or write single members of that text, and merge_pointers
 * joins two maps by walking their sorted keys. migrate_state builds on them: it converts the two
 * legacy maps into two new ones, then merges those under the current pointers. Maps are built in a
 * fixed sequence of clear, open_entry, value_text and close.
 */
#include "commands/vellix_as_code/raw_state.h"

#include <set>

#include "json/skim.h"
#include "json/writer.h"

namespace vlx::vellix_as_code {

namespace {

constexpr std::string_view kPointerHint = "Update the state file with a valid pointer, or start a new named state.";
constexpr std::string_view kPriorRunHint =
    "Apply from a state produced by a prior successful run, or start a new named state.";

// Compact text has no leading space, so the first character tells a string from every other JSON
// value.
bool is_string_text(std::string_view text) { return !text.empty() && text.front() == '"'; }

// The decoded string of the compact text of a string.
std::string decoded_string(std::string_view text) {
    auto decoded = json::deserialize_own_text<std::string>(text);
    // The text is a string this program wrote: it reads back.
    return decoded ? std::move(decoded).value() : std::string();
}

std::string quoted(std::string_view text) {
    std::string out;
    json::append_quoted(out, text);
    return out;
}

// The workspace the legacy property mappings belong to.
std::optional<std::string> property_mapping_workspace(const RawState& raw, const PointerMap& migrated) {
    // The meta wins. Failing that, the first space pointer with a usable ID decides, the current
    // map being searched before the migrated one. As a last step the pointers' spaceIds are
    // collected, and they count only if they agree.
    if (raw.meta) return raw.meta->workspace_id;
    const PointerMap* const maps[] = {&raw.resource_id_to_resource_pointers, &migrated};
    for (const PointerMap* map : maps) {
        for (std::size_t i = 0; i < map->size(); ++i) {
            const std::string_view pointer = map->compact(i);
            if (!pointer_member_is(pointer, "type", "space")) continue;
            std::optional<std::string_view> chosen = object_member(pointer, "id");
            // spaceId stands in only for an absent "id". If "id" is there but is not a string, the
            // pointer is passed over.
            if (!chosen) chosen = object_member(pointer, "spaceId");
            if (chosen && is_string_text(*chosen)) return decoded_string(*chosen);
        }
    }
    std::set<std::string> spaces;
    for (const PointerMap* map : maps) {
        for (std::size_t i = 0; i < map->size(); ++i) {
            const std::string_view pointer = map->compact(i);
            std::optional<std::string> space = pointer_string(pointer, "spaceId");
            // Property pointers are left out of the vote, as are pointers without a string
            // spaceId.
            if (!space || pointer_member_is(pointer, "type", "collection_property")) continue;
            spaces.insert(std::move(*space));
        }
    }
    // Two pages in w1 give w1; one in w1 and one in w2 give none, and migrate_state then refuses
    // the property mappings.
    if (spaces.size() == 1) return *spaces.begin();
    return std::nullopt;
}

}  // namespace

// workspaceId and lastAppliedAtMs have no default here, unlike the other two fields.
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

// The current pointers are defaulted but not omitted when empty, unlike the legacy maps and the
// meta, which leave no trace in the output when there is nothing to write.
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

// The result is a view, not a copy, so the text behind `value` has to outlive it.
std::optional<std::string_view> object_member(std::string_view value, std::string_view key) {
    const std::string_view path[] = {key};
    const json::SkimResult found = json::skim_member(value, path);
    if (found.status != json::SkimStatus::Found) return std::nullopt;
    return found.value;
}

std::optional<std::string> pointer_string(std::string_view pointer, std::string_view key) {
    std::optional<std::string_view> member = object_member(pointer, key);
    if (!member || !is_string_text(*member)) return std::nullopt;
    return decoded_string(*member);
}

bool pointer_member_is(std::string_view pointer, std::string_view key, std::string_view text) {
    std::optional<std::string_view> member = object_member(pointer, key);
    // A string this program wrote is written one way: its text is that of `text` exactly when it is `text`.
    return member && is_string_text(*member) && *member == quoted(text);
}

// `id_text` goes in verbatim and must already be valid JSON, quotes included, while the other two
// are quoted here. "p1" with its quotes, w1 and page give
// {"id":"p1","spaceId":"w1","type":"page"}.
std::string pointer_text(std::string_view id_text, std::string_view space_id, std::string_view type) {
    std::string out = "{\"id\":";
    out += id_text;
    out += ",\"spaceId\":";
    json::append_quoted(out, space_id);
    out += ",\"type\":";
    json::append_quoted(out, type);
    out += '}';
    return out;
}

// Turns {"id":"p","spaceId":"w","table":"block"} into {"id":"p","spaceId":"w","type":"block"}.
// Members other than "table" and "type" are carried over unchanged.
std::string current_pointer(const PointerMap& legacy_members) {
    PointerMap out;
    out.clear();
    for (std::size_t i = 0; i < legacy_members.size(); ++i) {
        const std::string key = legacy_members.key(i);
        // An old "type" is dropped as well, since the value of "table" takes that key and it must
        // not appear twice.
        if (key == "table" || key == "type") continue;
        out.open_entry(key);
        out.value_text() += legacy_members.compact(i);
    }
    const std::optional<std::size_t> table = legacy_members.find("table");
    out.open_entry("type");
    // The null is for callers that did not check; migrate_state rejects a pointer without a
    // "table" string before it gets here.
    out.value_text() += table ? legacy_members.compact(*table) : std::string_view("null");
    out.close();  // puts "type" in its place
    return std::string(out.compact());
}

// A linear merge that relies on both maps being in key order and yields a map in that order.
// {a:1,c:2} with {b:3,c:4} gives {a:1,b:3,c:4}.
PointerMap merge_pointers(PointerMap older, PointerMap newer) {
    // Besides saving work, these returns guarantee that key(0) exists on both sides below.
    if (older.empty()) return newer;
    if (newer.empty()) return older;
    PointerMap out;
    out.clear();
    // Enough for the result: two maps of 7 characters such as {"a":1} and {"b":2} join into 13, as
    // one pair of braces goes and one comma comes.
    out.reserve(older.compact().size() + newer.compact().size());
    const std::size_t n = older.size(), m = newer.size();
    std::size_t i = 0, j = 0;
    std::string old_key = older.key(0), new_key = newer.key(0);
    while (i < n || j < m) {
        // A used-up side loses without a comparison, since its key variable still holds its last
        // key. For equal keys the order is 0, which writes the newer value and then advances both
        // sides.
        const int order = i == n ? 1 : j == m ? -1 : old_key.compare(new_key);
        if (order < 0) {
            out.open_entry(old_key);
            out.value_text() += older.compact(i);
        } else {
            out.open_entry(new_key);
            out.value_text() += newer.compact(j);
        }
        if (order <= 0 && ++i < n) old_key = older.key(i);
        if (order >= 0 && ++j < m) new_key = newer.key(j);
    }
    out.close();
    return out;
}

// Works in three stages: refuse IDs found in both legacy maps, convert the pointer mappings, then
// convert the property mappings, which may need the converted pointers to find their workspace.
// Entries whose ID has a current pointer are skipped throughout, so a malformed legacy entry for
// such an ID does no harm.
Result<RawState> migrate_state(RawState raw) {
    if (raw.resource_id_to_pointer_mappings.empty() && raw.resource_id_to_property_id_mappings.empty()) return raw;
    const PointerMap legacy = std::move(raw.resource_id_to_pointer_mappings);
    const PointerMap properties = std::move(raw.resource_id_to_property_id_mappings);
    // Moving does not promise an empty map, and only empty ones are left out when the state is
    // written.
    raw.resource_id_to_pointer_mappings.clear();
    raw.resource_id_to_property_id_mappings.clear();
    // A resource the current pointers map is taken from them alone.
    auto current = [&](const std::string& id) { return raw.resource_id_to_resource_pointers.find(id).has_value(); };
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const std::string id = legacy.key(i);
        // Past this loop the two converted maps have no ID in common, so their order in the final
        // merge cannot change a value.
        if (!current(id) && properties.find(id)) {
            return CliError::other("resourceId '" + id + "' appears in both legacy mapping fields.",
                                   "Remove one duplicate mapping, then run the command again.");
        }
    }

    PointerMap migrated;
    migrated.clear();
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const std::string id = legacy.key(i);
        if (current(id)) continue;
        // Reading the pointer as a map of raw members doubles as the test that it is an object.
        auto members = json::deserialize_own_text<PointerMap>(legacy.compact(i));
        if (!members) {
            return CliError::other("legacy pointer for resourceId '" + id + "' is not an object.",
                                   std::string(kPointerHint));
        }
        const std::optional<std::size_t> table = members->find("table");
        // The last test compares against the compact text of an empty string: "table" becomes the
        // type, which may not be blank.
        if (!table || !is_string_text(members->compact(*table)) || members->compact(*table) == "\"\"") {
            return CliError::other("legacy pointer for resourceId '" + id + "' has no table type.",
                                   std::string(kPointerHint));
        }
        // These have to be strings but, unlike "table", may be empty.
        for (std::string_view field : {"id", "spaceId"}) {
            const std::optional<std::size_t> value = members->find(field);
            if (!value || !is_string_text(members->compact(*value))) {
                return CliError::other(
                    "legacy pointer for resourceId '" + id + "' has no string " + std::string(field) + ".",
                    std::string(kPointerHint));
            }
        }
        migrated.open_entry(id);
        migrated.value_text() += current_pointer(*members);
    }
    // Closed before the property loop, because property_mapping_workspace searches this map.
    migrated.close();

    PointerMap mapped_properties;
    mapped_properties.clear();
    std::optional<std::string> workspace;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const std::string id = properties.key(i);
        if (current(id)) continue;
        // Looked up once, at the first mapping that needs it. A state whose property mappings are
        // all covered by current pointers therefore migrates without a workspace.
        if (!workspace) {
            workspace = property_mapping_workspace(raw, migrated);
            if (!workspace) {
                return CliError::other(
                    "legacy property mappings cannot be migrated because the state has no workspace binding.",
                    std::string(kPriorRunHint));
            }
        }
        const std::string_view value = properties.compact(i);
        // pointer_text copies this value in as it stands, so a number or object would otherwise
        // end up as the pointer's ID.
        if (!is_string_text(value)) {
            return CliError::other("legacy property mapping for resourceId '" + id + "' is not a string.",
                                   std::string(kPriorRunHint));
        }
        mapped_properties.open_entry(id);
        mapped_properties.value_text() += pointer_text(value, *workspace, "collection_property");
    }
    mapped_properties.close();
    // The current pointers go in as the newer side and so win any tie. They are moved only here,
    // since `current` reads them up to this point.
    raw.resource_id_to_resource_pointers =
        merge_pointers(merge_pointers(std::move(migrated), std::move(mapped_properties)),
                       std::move(raw.resource_id_to_resource_pointers));
    return raw;
}

}  // namespace vlx::vellix_as_code
