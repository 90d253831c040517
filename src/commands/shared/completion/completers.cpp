/*
 * Offers candidates for the word being completed, mostly from local caches. The cache completers
 * first rebuild the context from the raw command line: options are searched for in the words, then
 * environment variables and configuration files fill the gaps, which gives the environment and
 * worker that select a cache file. What that file holds is then filtered by the typed prefix. A
 * failure at any of these steps ends in an empty list, as a completer has no way to show an error.
 */
#include "commands/shared/completion/completers.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "cli/complete.h"
#include "cli/powershell.h"
#include "commands/shared/workers/project_worker.h"
#include "config/paths.h"
#include "config/workers_local_config.h"
#include "config/workspaces.h"
#include "json/json.h"
#include "project/worker_templates.h"
#include "util/env.h"
#include "util/utf8.h"

namespace vlx::shared::completion {

namespace {

// The variable is read only when the option is absent. An option given as empty text, as in
// `--apps-config-file=`, therefore hides the variable and yields none.
std::optional<std::filesystem::path> option_path(std::span<const std::string> words, std::string_view option,
                                                 const char* variable) {
    std::optional<std::string> value = raw_option_value(words, option);
    if (!value) value = env_text(variable);
    if (!value || value->empty()) return std::nullopt;
    return std::filesystem::path(*value);
}

// Keeps the stored order and compares by exact case; an empty word matches every value.
std::vector<cli::Candidate> prefix_matches(std::vector<std::string> values, std::string_view word) {
    std::vector<cli::Candidate> out;
    for (std::string& value : values) {
        if (value.starts_with(word)) out.push_back({std::move(value), std::nullopt, std::nullopt});
    }
    return out;
}

// Hands the raw --worker-id value and the configuration to the shared worker resolver and drops
// its error, since the callers need only know that there is no worker.
std::optional<std::string> completion_worker(std::span<const std::string> words, const ExplicitConfigPath& config) {
    auto worker = shared::workers::resolve_worker_id(raw_option_value(words, "--worker-id"), ProjectConfig(config),
                                                     shared::workers::APPS_ID_HINTS);
    if (!worker) return std::nullopt;
    return std::move(worker).value();
}

std::vector<cli::Candidate> template_candidates(const json::RawList<CookbookRecipe>& recipes, std::string_view word,
                                                bool custom_block) {
    std::vector<cli::Candidate> out;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        auto read = recipes.at(i);
        // An entry that cannot be read is skipped, so one bad recipe does not hide the others.
        if (!read) continue;
        const CookbookRecipe& recipe = *read;
        // The worker test is by prefix, so recipes of kind "worker-custom-block" show up among the
        // worker templates too.
        bool kind = custom_block ? recipe.kind == "worker-custom-block" : recipe.kind.starts_with("worker-");
        if (!kind || recipe.status != "ready" || !recipe.id.starts_with(word)) continue;
        out.push_back(
            {recipe.id,
             std::string(custom_block ? "vellix-cookbook Custom Block template" : "vellix-cookbook Worker template"),
             std::nullopt});
    }
    return out;
}

}  // namespace

std::optional<std::string> raw_option_value(std::span<const std::string> words, std::string_view option) {
    // This pass covers all words before the "=" form is tried, so `--env=dev --env prod` gives
    // "prod". Stopping one short of the end keeps words[i + 1] in range, also for an empty list,
    // where i + 1 is 1 and the size 0.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == option) return words[i + 1];
    }
    std::string prefix = std::string(option) + "=";
    for (const std::string& word : words) {
        // For "--env=dev" the prefix "--env=" has 6 characters, leaving "dev"; "--env=" alone
        // gives an empty value, not none.
        if (word.starts_with(prefix)) return word.substr(prefix.size());
    }
    return std::nullopt;
}

std::optional<Environment> completion_environment_text(std::span<const std::string> words) {
    std::optional<std::string> text = raw_option_value(words, "--env");
    if (!text) text = env_text("VELLIX_ENV");
    if (!text) return std::nullopt;
    std::string lower = *text;
    // Lowers ASCII letters only, whatever the locale: "PROD" becomes "prod", and bytes of
    // multi-byte characters stay as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return Environment::from_cli_value(lower);
}

Environment apps_completion_environment(std::span<const std::string> words) {
    // An environment name that is not recognized also gives none here, and so moves on to the
    // configuration file.
    if (auto environment = completion_environment_text(words)) return *environment;
    auto config = WorkersLocalConfig::load(option_path(words, "--apps-config-file", "VELLIX_APPS_CONFIG_FILE")
                                               .value_or(std::filesystem::path("app.json")));
    // The first test covers a failed load, the second a load that gave no configuration.
    if (config && *config) return Environment((*config)->environment);
    return Environment::Prod;
}

// Only `kind` is captured; words, environment and worker are worked out anew on each call, as they
// depend on the line being completed.
cli::Completer complete_apps_config_ids(Kind kind) {
    return [kind](std::string_view word, const cli::CompletionContext&) -> std::vector<cli::Candidate> {
        std::vector<std::string> words = completions::raw_completion_words();
        Environment environment = apps_completion_environment(words);
        ExplicitConfigPath config = option_path(words, "--apps-config-file", "VELLIX_APPS_CONFIG_FILE")
                                        .value_or(std::filesystem::path("app.json"));
        auto worker = completion_worker(words, config);
        if (!worker) return {};
        // Stored IDs are compared with a lossy UTF-8 form of the word, as the shell may pass
        // arbitrary bytes.
        return prefix_matches(read_ids(kind, environment, *worker), utf8_lossy(word));
    };
}

std::vector<cli::Candidate> complete_webhook_keys(std::string_view word, const cli::CompletionContext&) {
    std::vector<std::string> words = completions::raw_completion_words();
    // The apps configuration file is not consulted here, so without a recognized --env or
    // VELLIX_ENV the keys are those of prod.
    Environment environment = completion_environment_text(words).value_or(Environment::Prod);
    // No default file name is filled in, unlike for the apps completers; an unset path goes to the
    // resolver as none.
    auto worker = completion_worker(words, option_path(words, "--workers-config-file", "VELLIX_WORKERS_CONFIG_FILE"));
    if (!worker) return {};
    return prefix_matches(read_webhook_keys(environment, *worker), utf8_lossy(word));
}

std::vector<cli::Candidate> complete_workspace_ids(std::string_view word, const cli::CompletionContext&) {
    std::vector<std::string> words = completions::raw_completion_words();
    auto entries = cached_workspaces_for_environment(apps_completion_environment(words));
    if (!entries) return {};
    std::string typed = utf8_lossy(word);
    std::vector<cli::Candidate> out;
    for (const WorkspaceEntry& entry : *entries) {
        // Only the ID is matched; typing the start of a workspace's name finds nothing.
        if (entry.id.starts_with(typed)) out.push_back({entry.id, entry.name, std::nullopt});
    }
    return out;
}

// The "@" is cut off for the path search and put back on each result: "@src/m" searches for
// "src/m", and a found "src/main.cpp" is offered as "@src/main.cpp".
std::vector<cli::Candidate> complete_at_paths(std::string_view word, const cli::CompletionContext& ctx, bool stdio) {
    if (word.empty() || word.front() != '@' || !is_valid_utf8(word)) return {};
    std::string_view rest = word.substr(1);
    std::vector<cli::Candidate> out;
    if (stdio && (rest.empty() || rest == "-"))
        out.push_back({"-", std::string("stdio"), std::string("api-data-stdio")});
    for (cli::Candidate& c : cli::complete_paths(rest, ctx.cwd)) out.push_back(std::move(c));
    // Runs over the stdio entry as well, which turns its "-" into "@-".
    for (cli::Candidate& c : out) c.value.insert(0, 1, '@');
    return out;
}

std::vector<cli::Candidate> complete_at_path_arg(std::string_view word, const cli::CompletionContext& ctx) {
    return complete_at_paths(word, ctx, false);
}

std::vector<cli::Candidate> complete_plain_path(std::string_view word, const cli::CompletionContext& ctx) {
    return cli::complete_paths(word, ctx.cwd);
}

std::vector<cli::Candidate> cookbook_worker_template_candidates(const json::RawList<CookbookRecipe>& recipes,
                                                                std::string_view word) {
    return template_candidates(recipes, word, false);
}

std::vector<cli::Candidate> cookbook_custom_block_template_candidates(const json::RawList<CookbookRecipe>& recipes,
                                                                      std::string_view word) {
    return template_candidates(recipes, word, true);
}

std::vector<cli::Candidate> complete_worker_templates(std::string_view word, const cli::CompletionContext&) {
    // A word with "://" is being typed as a URL, so no template ID can complete it.
    if (!is_valid_utf8(word) || word.find("://") != std::string_view::npos) return {};
    auto catalog = read_cached_cookbook_catalog(cookbook_catalog_cache_path());
    // Other catalog versions are ignored, as their recipes may not mean the same.
    if (!catalog || catalog->version != 1) return {};
    return cookbook_worker_template_candidates(catalog->recipes, word);
}

std::vector<cli::Candidate> complete_custom_block_templates(std::string_view word, const cli::CompletionContext&) {
    if (!is_valid_utf8(word)) return {};
    auto catalog = read_cached_cookbook_catalog(cookbook_catalog_cache_path());
    if (!catalog || catalog->version != 1) return {};
    return cookbook_custom_block_template_candidates(catalog->recipes, word);
}

}  // namespace vlx::shared::completion
