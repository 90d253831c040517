/*
 * Lets the user choose among the signed-in workspaces, but only when nothing else has settled the
 * question. The environment variable and the project file are looked at first, then the number of
 * cached workspaces and the terminal; an empty result means no choice was made here. Labels are
 * built in the order of the entries, so the position the prompt returns also indexes the entries.
 */
#include "commands/shared/sign_in/workspace_picker.h"

#include <set>

#include "config/global_config.h"
#include "output.h"
#include "tui/prompt.h"
#include "util/env.h"

namespace vlx::shared::sign_in {

bool has_duplicate_workspace_names(const std::vector<WorkspaceEntry>& entries) {
    // The views point into the names of `entries`, which outlives the set.
    std::set<std::string_view> seen;
    for (const auto& entry : entries) {
        if (!seen.insert(entry.name).second) return true;
    }
    return false;
}

std::vector<std::string> workspace_picker_labels(const std::vector<WorkspaceEntry>& entries, bool duplicates) {
    std::vector<std::string> labels;
    labels.reserve(entries.size());
    for (const auto& entry : entries) {
        // One shared name changes all labels: "Docs" (a1), "Docs" (b2) and "Blog" (c3) become
        // "Docs (a1)", "Docs (b2)" and "Blog (c3)".
        labels.push_back(duplicates ? entry.name + " (" + entry.id + ")" : entry.name);
    }
    return labels;
}

std::size_t default_workspace_position(Environment environment, const std::vector<WorkspaceEntry>& entries) {
    auto config = GlobalConfig::load();
    if (!config) return 0;
    auto found = config->default_workspace_ids.find(std::string(environment.as_str()));
    if (found == config->default_workspace_ids.end()) return 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == found->second) return i;
    }
    return 0;
}

Result<std::size_t> select_workspace_prompt(std::vector<std::string> items, std::size_t default_index) {
    auto chosen = tui::select(tui::standard_prompt_terminal(),
                              tui::SelectPrompt{"Select a workspace", std::move(items), default_index});
    if (!chosen) return context_prompt_failed(tui::prompt_error_cause(chosen.error()));
    return *chosen;
}

Result<std::string> pick_workspace(Environment environment, const std::vector<WorkspaceEntry>& entries) {
    auto labels = workspace_picker_labels(entries, has_duplicate_workspace_names(entries));
    VLX_TRY_ASSIGN(std::size_t chosen,
                   select_workspace_prompt(std::move(labels), default_workspace_position(environment, entries)));
    // Gives the ID and not the label, which need not be unique by itself.
    return entries.at(chosen).id;
}

Result<std::optional<std::string>> select_target_workspace(Environment environment, const ProjectConfig& config_path) {
    if (env_setting("VELLIX_WORKSPACE_ID")) return std::optional<std::string>();
    VLX_TRY_ASSIGN(auto config, config_path.load());
    // An empty `workspace_id` in the project file counts as not set, so the search goes on to the
    // cached workspaces.
    if (config && config->workspace_id && !config->workspace_id->empty()) return std::optional<std::string>();
    VLX_TRY_ASSIGN(auto entries, cached_workspaces_for_environment(environment));
    // With one entry there is nothing to choose, and without a terminal nobody could answer.
    if (entries.size() <= 1 || !is_interactive()) return std::optional<std::string>();
    VLX_TRY_ASSIGN(std::string chosen, pick_workspace(environment, entries));
    return std::optional<std::string>(std::move(chosen));
}

}  // namespace vlx::shared::sign_in
