/*
 * Prints the saved states as JSON, as tab-separated lines or as a table. All states of the
 * environment are loaded first, then narrowed to the current workspace unless every workspace was
 * asked for, then sorted, so the three forms share one order. Workspace names come from a cache
 * and may be absent: the sort and the table then fall back to the ID, and the JSON holds null.
 */
#include "commands/vellix_as_code/state/list.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/state_store.h"
#include "config/workspaces.h"
#include "output.h"
#include "status.h"
#include "tui/table.h"
#include "util/display_text.h"
#include "util/text_table.h"
#include "util/utf8.h"

namespace vlx::vellix_as_code::state {

namespace {

// Workspace ID to its cached name; empty when the cache cannot be read.
std::map<std::string, std::string> workspace_names(Environment environment) {
    std::map<std::string, std::string> names;
    auto cached = cached_workspaces_for_environment(environment);
    if (!cached) return names;
    for (const WorkspaceEntry& entry : *cached) {
        // An entry without a name is left out, so a failed lookup is the only case the callers
        // have to handle and no blank name is shown.
        if (!entry.name.empty()) names[entry.id] = entry.name;
    }
    return names;
}

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(std::vector<StateEntry> entries, list_states(environment));
    if (!args.all_workspaces) {
        // Resolved only when it is needed as a filter, so --all-workspaces does not fail when no
        // current workspace can be determined.
        VLX_TRY_ASSIGN(std::string workspace_id, resolve_workspace_id(environment, ctx.project_config));
        std::erase_if(entries, [&](const StateEntry& e) { return e.workspace_id != workspace_id; });
    }
    std::map<std::string, std::string> names = workspace_names(environment);
    // The explicit reference return type matters: std::tie below binds only to lvalues, and a
    // returned copy would be a temporary. The reference points into the map or the entry.
    auto sort_name = [&](const StateEntry& e) -> const std::string& {
        auto it = names.find(e.workspace_id);
        return it != names.end() ? it->second : e.workspace_id;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const StateEntry& a, const StateEntry& b) {
        // The ID comes second so that workspaces sharing a name stay apart: with two named "Docs",
        // IDs a1 and b2, all states of a1 come before those of b2.
        return std::tie(sort_name(a), a.workspace_id, a.name) < std::tie(sort_name(b), b.workspace_id, b.name);
    });

    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        nlohmann::json list = nlohmann::json::array();
        for (const StateEntry& e : entries) {
            auto name = names.find(e.workspace_id);
            // A state without meta has no time of its last apply, which is written as null and not
            // as 0, a valid time.
            list.push_back(
                {{"lastAppliedAtMs",
                  e.state.meta ? nlohmann::json(e.state.meta->last_applied_at_ms) : nlohmann::json(nullptr)},
                 {"name", e.name},
                 {"path", display_path(e.path)},
                 {"resourceCount", e.state.resource_id_to_resource_pointers.size()},
                 {"workspaceId", e.workspace_id},
                 {"workspaceName", name != names.end() ? nlohmann::json(name->second) : nlohmann::json(nullptr)}});
        }
        return print_json_value(list, "Failed to serialize the state list");
    }
    if (mode == OutputMode::Plain) {
        std::string out;
        for (const StateEntry& e : entries) {
            // Four fields on each line, without a header or the workspace name. A missing time
            // becomes "-" so that the count stays in the fourth column.
            out += plain_field(e.name) + "\t" + plain_field(e.workspace_id) + "\t" +
                   (e.state.meta ? std::to_string(e.state.meta->last_applied_at_ms) : "-") + "\t" +
                   std::to_string(e.state.resource_id_to_resource_pointers.size()) + "\n";
        }
        return write_stdout_exact(Exact::PlainLines, out);
    }
    if (entries.empty()) {
        // Having no states is a success, and the message goes to stderr so that stdout stays
        // empty. The other modes have returned by now, with an empty array or no lines.
        std::string message = args.all_workspaces
                                  ? "No vellix-as-code state found.\n"
                                  : "No vellix-as-code state found for this workspace. Use --all-workspaces to list "
                                    "every workspace.\n";
        write_stderr(message);
        return {};
    }
    std::vector<std::vector<std::string>> rows;
    // The header must have the same columns as the rows built below, which depend on the same
    // flag.
    if (args.all_workspaces) rows.push_back({"NAME", "WORKSPACE", "LAST APPLIED", "RESOURCES"});
    else rows.push_back({"NAME", "LAST APPLIED", "RESOURCES"});
    for (const StateEntry& e : entries) {
        std::string applied =
            e.state.meta ? format_time_ago(static_cast<double>(e.state.meta->last_applied_at_ms)) : "-";
        std::string count = std::to_string(e.state.resource_id_to_resource_pointers.size());
        if (args.all_workspaces) {
            auto name = names.find(e.workspace_id);
            // The start of the ID tells workspaces of the same name apart: "Docs" with ID
            // 0123456789ab is shown as "Docs (01234567…)".
            std::string label = name != names.end()
                                    ? name->second + " (" + std::string(utf8_prefix(e.workspace_id, 8)) + "\u2026)"
                                    : e.workspace_id;
            rows.push_back({e.name, std::move(label), applied, count});
        } else {
            rows.push_back({e.name, applied, count});
        }
    }
    return write_stdout(tui::render_table(rows));
}

}  // namespace vlx::vellix_as_code::state
