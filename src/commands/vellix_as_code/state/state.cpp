#include "commands/vellix_as_code/state/state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/shared/confirm/confirm.h"
#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/state_store.h"
#include "config/workspaces.h"
#include "output.h"
#include "status.h"
#include "tui/prompt.h"
#include "tui/table.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/utf8.h"

namespace fs = std::filesystem;

namespace vlx::vellix_as_code::state {

namespace {

// Workspace ID to its cached name; empty when the cache cannot be read.
std::map<std::string, std::string> workspace_names(Environment environment) {
    std::map<std::string, std::string> names;
    auto cached = cached_workspaces_for_environment(environment);
    if (!cached) return names;
    for (const WorkspaceEntry& entry : *cached) {
        if (!entry.name.empty()) names[entry.id] = entry.name;
    }
    return names;
}

CliError no_such_state(std::string_view name, std::string_view workspace_id) {
    return CliError::other("No state named '" + utf8_lossy(name) + "' for workspace " + utf8_lossy(workspace_id) + ".",
                           "Run `vlx vellix-as-code state list` to see saved states.");
}

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(std::vector<StateEntry> entries, list_states(environment));
    if (!args.all_workspaces) {
        VLX_TRY_ASSIGN(std::string workspace_id, resolve_workspace_id(environment, ctx.project_config));
        std::erase_if(entries, [&](const StateEntry& e) { return e.workspace_id != workspace_id; });
    }
    std::map<std::string, std::string> names = workspace_names(environment);
    auto sort_name = [&](const StateEntry& e) -> const std::string& {
        auto it = names.find(e.workspace_id);
        return it != names.end() ? it->second : e.workspace_id;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const StateEntry& a, const StateEntry& b) {
        return std::tie(sort_name(a), a.workspace_id, a.name) < std::tie(sort_name(b), b.workspace_id, b.name);
    });

    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        nlohmann::json list = nlohmann::json::array();
        for (const StateEntry& e : entries) {
            auto name = names.find(e.workspace_id);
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
            out += plain_field(e.name) + "\t" + plain_field(e.workspace_id) + "\t" +
                   (e.state.meta ? std::to_string(e.state.meta->last_applied_at_ms) : "-") + "\t" +
                   std::to_string(e.state.resource_id_to_resource_pointers.size()) + "\n";
        }
        return write_stdout_exact(out);  // exact: --plain
    }
    if (entries.empty()) {
        std::string message = args.all_workspaces
                                  ? "No vellix-as-code state found.\n"
                                  : "No vellix-as-code state found for this workspace. Use --all-workspaces to list "
                                    "every workspace.\n";
        write_stderr(message);
        return {};
    }
    std::vector<std::vector<std::string>> rows;
    if (args.all_workspaces) rows.push_back({"NAME", "WORKSPACE", "LAST APPLIED", "RESOURCES"});
    else rows.push_back({"NAME", "LAST APPLIED", "RESOURCES"});
    for (const StateEntry& e : entries) {
        std::string applied =
            e.state.meta ? format_time_ago(static_cast<double>(e.state.meta->last_applied_at_ms)) : "-";
        std::string count = std::to_string(e.state.resource_id_to_resource_pointers.size());
        if (args.all_workspaces) {
            auto name = names.find(e.workspace_id);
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

Status run_show(const ShowArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(ResolvedStateFile file, resolve_state_file(environment, ctx.project_config, args.name));
    VLX_TRY_ASSIGN(std::optional<RawState> loaded, load_state(file.path));
    if (!loaded) return no_such_state(args.name, file.workspace_id);
    const RawState& state = *loaded;
    if (args.output.json) return print_json(state, "Failed to serialize the state file");

    bool human = !args.output.plain && is_terminal(StdStream::Out);
    std::string workspace =
        state.meta ? state.meta->workspace_id : utf8_lossy(file.path.parent_path().filename().string());
    std::string applied = "-";
    if (state.meta) {
        applied = human ? format_time_ago(static_cast<double>(state.meta->last_applied_at_ms))
                        : std::to_string(state.meta->last_applied_at_ms);
    }
    std::string script = state.meta && state.meta->last_script ? *state.meta->last_script : "-";
    std::vector<std::pair<std::string, std::string>> rows = {
        {"Name", args.name},
        {"Workspace", workspace_display(environment, workspace)},
        {"Environment", std::string(environment.as_str())},
        {"State file", display_path(file.path)},
        {"Last applied", applied},
        {"Last script", script},
        {"Resources", std::to_string(state.resource_id_to_resource_pointers.size()) + " resource pointers"},
    };
    std::string out;
    for (const auto& [label, value] : rows) {
        if (human) {
            append_label_line(out, label + ":", 15, value);
        } else {
            out += label + "\t" + value + "\n";
        }
    }
    if (!human) return write_stdout_exact(out);  // exact: --plain
    return write_stdout(out);
}

Status run_rm(const RmArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(ResolvedStateFile file, resolve_state_file(environment, ctx.project_config, args.name));
    struct stat st {};
    if (::lstat(file.path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return no_such_state(args.name, file.workspace_id);
        return CliError::io("Failed to inspect " + display_path(file.path), last_os_error_cause());
    }
    VLX_TRY_ASSIGN(bool confirmed, shared::confirm::confirm_or_require_yes(
                                       args.yes, "Remove state '" + safe_display_text(args.name) + "'?",
                                       shared::confirm::cannot_confirm()));
    if (!confirmed) return {};
    if (::unlink(file.path.c_str()) != 0) {
        return CliError::io("Failed to remove " + display_path(file.path), last_os_error_cause());
    }
    print_success("Removed state '" + args.name + "' (" + display_path(file.path) + ")");
    return {};
}

Status run(const Args& args, const CommandContext& ctx) {
    return std::visit(Overloaded{
                          [&](const ListArgs& list) { return run_list(list, ctx); },
                          [&](const ShowArgs& show) { return run_show(show, ctx); },
                          [&](const RmArgs& rm) { return run_rm(rm, ctx); },
                      },
                      args.command);
}

}  // namespace vlx::vellix_as_code::state
