/*
 * Settles which resource ID in a script's intents stands for the workspace and makes sure the
 * state to submit maps it. anchor_workspace drives the rest: it has the loaded state checked,
 * looks for an anchor among declared spaces, then teamspace parents, then the result of
 * undeclared_parent_ids, and merges in a space pointer when the anchor has none. The state is
 * passed in and handed back, and an ambiguous script ends in an error rather than a guess.
 * Pointers are read as compact JSON text through the raw_state helpers, intents as parsed JSON.
 */
#include "commands/vellix_as_code/binding.h"

#include "json/member.h"
#include "json/writer.h"

namespace vlx::vellix_as_code {

namespace {

bool has_type(const nlohmann::json& intent, std::string_view type) {
    return json_string_member_is(intent, "type", type);
}

}  // namespace

std::optional<std::string> intent_parent_resource_id(const nlohmann::json& intent) {
    const nlohmann::json* parent = json_member(intent, "parent");
    // A missing parent, a parent of another type and an empty ID all give none, so callers cannot
    // tell them apart.
    if (parent == nullptr || !json_string_member_is(*parent, "type", "resourceId")) return std::nullopt;
    const std::string* id = json_string_member(*parent, "resourceId");
    if (id == nullptr || id->empty()) return std::nullopt;
    return *id;
}

Status check_state_workspace(const RawState& state, std::string_view workspace_id) {
    // A state without meta passes this test, which leaves the pointers below as the only evidence
    // of its workspace.
    if (state.meta && state.meta->workspace_id != workspace_id) {
        return CliError::other("The state file was written for workspace '" + state.meta->workspace_id +
                                   "', but the current workspace is '" + std::string(workspace_id) + "'.",
                               "Pass a state file for this workspace, or log in to the matching workspace.");
    }
    const PointerMap& pointers = state.resource_id_to_resource_pointers;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        const std::string_view pointer = pointers.compact(i);
        // Only space pointers are compared, since they name the workspace itself; pointers of
        // other types are passed over whatever their spaceId.
        if (!pointer_member_is(pointer, "type", "space")) continue;
        // Either member naming another workspace is enough to refuse the state. A member that is
        // absent or not a string is skipped.
        for (std::string_view key : {"id", "spaceId"}) {
            std::optional<std::string> other = pointer_string(pointer, key);
            if (other && *other != workspace_id) {
                return CliError::other("The state file maps resourceId '" + pointers.key(i) + "' to workspace '" +
                                           *other + "', but the current workspace is '" + std::string(workspace_id) +
                                           "'.",
                                       "Pass a state that matches the workspace (e.g. a different --name/--state), "
                                       "or log in to the matching workspace.");
            }
        }
    }
    return {};
}

// Works in two passes, so that a parent declared after its child still counts as declared. With
// page A under "ws" and page B under A, the first pass collects A and B and the second leaves only
// "ws".
std::set<std::string> undeclared_parent_ids(const nlohmann::json& intents) {
    std::set<std::string> declared;
    for (const auto& intent : intents) {
        if (const std::string* id = json_string_member(intent, "resourceId")) declared.insert(*id);
        // The data sources inside a database have resource IDs of their own; without them a page
        // placed under one would seem to have an undeclared parent.
        if (!has_type(intent, "database")) continue;
        const nlohmann::json* sources = json_member(intent, "dataSources");
        if (sources == nullptr || !sources->is_array()) continue;
        for (const auto& source : *sources) {
            if (const std::string* id = json_string_member(source, "resourceId")) declared.insert(*id);
        }
    }
    std::set<std::string> parents;
    for (const auto& intent : intents) {
        if (!has_type(intent, "page") && !has_type(intent, "database")) continue;
        auto parent = intent_parent_resource_id(intent);
        if (parent && !declared.contains(*parent)) parents.insert(*parent);
    }
    return parents;
}

Result<RawState> anchor_workspace(std::optional<RawState> loaded, std::string_view workspace_id,
                                  const nlohmann::json& intents) {
    RawState state = loaded ? std::move(*loaded) : RawState{};
    // Has to come before the merge at the end, which would otherwise add this workspace's anchor
    // to a state of another one. An empty state passes.
    VLX_TRY(check_state_workspace(state, workspace_id));

    // Sets, so that an ID named repeatedly counts once: three teamspaces under "ws" leave a single
    // candidate.
    std::set<std::string> spaces;
    std::set<std::string> teamspace_parents;
    for (const auto& intent : intents) {
        if (has_type(intent, "space")) {
            if (const std::string* id = json_string_member(intent, "resourceId")) spaces.insert(*id);
        } else if (has_type(intent, "teamspace")) {
            const nlohmann::json* parent = json_member(intent, "parent");
            if (parent != nullptr && json_string_member_is(*parent, "type", "resourceId")) {
                if (const std::string* id = json_string_member(*parent, "resourceId")) teamspace_parents.insert(*id);
            }
        }
    }

    std::string anchor;
    if (spaces.size() > 1) {
        return CliError::operation("The script declares multiple spaces. Keep one workspace anchor in the script.");
    }
    // A declared space settles the anchor by itself; teamspace parents are not consulted then,
    // even when there are several.
    if (spaces.size() == 1) {
        anchor = *spaces.begin();
    } else if (teamspace_parents.size() > 1) {
        return CliError::operation(
            "The script declares teamspaces with multiple parent resourceIds. Keep one workspace anchor in the script.");
    } else if (teamspace_parents.size() == 1) {
        anchor = *teamspace_parents.begin();
    } else {
        // Last resort for exports that declare neither a space nor a teamspace with a parent: the
        // one parent they refer to but do not contain is taken as the workspace.
        std::set<std::string> parents = undeclared_parent_ids(intents);
        if (parents.size() > 1) {
            std::string list;
            for (const auto& p : parents) list += (list.empty() ? "" : ", ") + p;
            return CliError::operation(
                "Cannot determine the workspace: exported pages and databases have multiple undeclared parents: " +
                    list + ".",
                "Use one shared workspace parent resourceId. Include any other parent pages or data sources in the "
                "export.");
        }
        if (parents.empty()) {
            return CliError::operation("No workspace anchor found in the intents.",
                                       "Declare a workspace (e.g. vellix.space({...})), or use one shared undeclared "
                                       "parent resourceId for exported pages and databases.");
        }
        anchor = *parents.begin();
    }

    // An anchor the state maps already keeps its pointer unchanged.
    if (!state.resource_id_to_resource_pointers.find(anchor)) {
        // pointer_text takes the ID as JSON text, hence the quoting first. For workspace w1 the
        // entry becomes {"id":"w1","spaceId":"w1","type":"space"}.
        std::string id;
        json::append_quoted(id, workspace_id);
        PointerMap mapped;
        mapped.clear();
        mapped.open_entry(anchor);
        mapped.value_text() += pointer_text(id, workspace_id, "space");
        mapped.close();
        state.resource_id_to_resource_pointers =
            merge_pointers(std::move(state.resource_id_to_resource_pointers), std::move(mapped));
    }
    return state;
}

}  // namespace vlx::vellix_as_code
