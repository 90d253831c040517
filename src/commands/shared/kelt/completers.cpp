/*
 * Answers shell completion by working out the environment and workspace from the unfinished
 * command line, then reading that workspace's cache files and offering the values that start with
 * the typed word. The completers share one first step, completion_target, and give an empty list
 * when it finds no workspace, except for cluster sizes, which fall back to a fixed name. Matching
 * is by exact prefix, letter case included, and an empty word matches everything.
 */
#include "commands/shared/kelt/completers.h"

#include <set>

#include "cli/powershell.h"
#include "commands/shared/completion/completers.h"
#include "commands/shared/kelt/caches.h"
#include "config/resolution.h"
#include "json/json.h"
#include "records/kelt/tables.h"
#include "util/env.h"
#include "util/file_read.h"

namespace vlx::shared::kelt {

namespace {

struct Target {
    Environment environment;
    std::string workspace_id;
};

// Works from the raw words because the line is still being typed. A workspace that can't be
// resolved gives none, and the reason is dropped.
std::optional<Target> completion_target() {
    std::vector<std::string> words = completions::raw_completion_words();
    // An environment named in any letter case; one that names none means prod.
    Environment environment = shared::completion::completion_environment_text(words).value_or(Environment::Prod);
    std::optional<std::string> config = vlx::shared::completion::raw_option_value(words, "--workers-config-file");
    // The environment variable is asked only when the option is absent. An option present with
    // empty text does not fall back to it and leaves the path unset.
    if (!config) config = env_setting("VELLIX_WORKERS_CONFIG_FILE");
    ExplicitConfigPath path;
    if (config && !config->empty()) path = std::filesystem::path(*config);
    auto workspace = resolve_workspace(environment, ProjectConfig(std::move(path)));
    if (!workspace) return std::nullopt;
    return Target{environment, workspace->id};
}

cli::Candidate candidate(std::string value, std::optional<std::string> help = std::nullopt) {
    return {std::move(value), std::move(help), std::nullopt};
}

}  // namespace

std::vector<cli::Candidate> complete_table_ids(std::string_view word, const cli::CompletionContext&) {
    auto target = completion_target();
    if (!target) return {};
    auto path = tables_cache_path(target->workspace_id);
    if (!path) return {};
    auto text = read_file_or_nothing(*path);
    if (!text) return {};
    auto tables = json::deserialize<std::vector<TableSummary>>(*text);
    if (!tables) return {};
    std::vector<cli::Candidate> out;
    for (const TableSummary& table : *tables) {
        if (table.id.starts_with(word)) out.push_back(candidate(table.id, table.title));
    }
    return out;
}

std::vector<cli::Candidate> complete_related_collection_ids(std::string_view word, const cli::CompletionContext&) {
    auto target = completion_target();
    if (!target) return {};
    std::vector<cli::Candidate> out;
    for (std::string& id : read_related_collections_cache(target->environment, target->workspace_id)) {
        if (id.starts_with(word)) out.push_back(candidate(std::move(id)));
    }
    return out;
}

// Entries keep their cache order, each giving its name and then its ID, and without a kind all
// entries are considered.
std::vector<cli::Candidate> complete_catalog_ids(std::string_view word, std::optional<std::string_view> kind) {
    auto target = completion_target();
    if (!target) return {};
    std::vector<cli::Candidate> out;
    std::set<std::string> offered;
    for (const CachedCatalogItem& entry : read_catalog_cache(target->environment, target->workspace_id)) {
        if (kind && entry.kind != *kind) continue;
        // An entry of kind "table" titled "Orders" is labelled "table — Orders"; without a title
        // the label is just "table", with no dangling dash.
        std::string label = entry.title.empty() ? entry.kind : entry.kind + " \u2014 " + entry.title;
        for (const std::string* value : {&entry.name, &entry.id}) {
            // The insert comes last so that only values really offered are remembered. A value
            // seen before is skipped, whether it is an ID equal to its own name or a name shared
            // by two entries, and the first label stands.
            if (value->empty() || !value->starts_with(word) || !offered.insert(*value).second) continue;
            out.push_back(candidate(*value, label));
        }
    }
    return out;
}

std::vector<cli::Candidate> complete_cluster_sizes(std::string_view word, const cli::CompletionContext&) {
    std::vector<std::string> sizes;
    if (auto target = completion_target()) {
        if (auto path = cluster_sizes_cache_path(target->environment, target->workspace_id)) {
            if (auto text = read_file_or_nothing(*path)) {
                if (auto parsed = json::deserialize<std::vector<std::string>>(*text)) sizes = std::move(parsed).value();
            }
        }
    }
    // A missing workspace, path or file, bad JSON and an empty array all end up here. The fallback
    // depends on the cache being empty, not on the word: with only "VLX_20" cached, typing "VLX_1"
    // offers nothing. The fallback itself is filtered by the word like any other size.
    if (sizes.empty()) sizes.emplace_back("VLX_10");
    std::vector<cli::Candidate> out;
    for (std::string& size : sizes) {
        if (size.starts_with(word)) out.push_back(candidate(std::move(size)));
    }
    return out;
}

}  // namespace vlx::shared::kelt
