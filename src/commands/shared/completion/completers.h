// Value completers of shell completion that several command groups attach:
// workflow keys and run IDs of an app, webhook keys of a worker, signed-in
// workspaces, "@" file paths and plain file paths, and template IDs. They
// read the whole command line being completed (its --env, --worker-id and
// configuration-file options) and the completion caches; they never reach the
// network and never report a failure: whatever goes wrong gives fewer
// candidates or none.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "commands/shared/completion/completion_cache.h"
#include "config/environment.h"
#include "records/templates.h"

namespace vlx::shared::completion {

// The environment the words select: --env, else VELLIX_ENV, matched against
// names and aliases in any letter case. None when there is no such text or it
// names no environment (an unknown --env is not replaced by VELLIX_ENV).
std::optional<Environment> completion_environment_text(std::span<const std::string> words);
// As above, falling back to the environment of the apps configuration file
// (--apps-config-file, VELLIX_APPS_CONFIG_FILE, else app.json), then prod.
Environment apps_completion_environment(std::span<const std::string> words);

// The value of a long option in raw command-line words: the word after the first word equal
// to `option` (anything but the last word), else the rest of the first word that begins with
// "<option>=", else none.
std::optional<std::string> raw_option_value(std::span<const std::string> words, std::string_view option);

// Workflow keys or run IDs of the app's worker, from the apps caches.
cli::Completer complete_apps_config_ids(Kind kind);
// Webhook keys of the worker, from the webhook-key cache.
std::vector<cli::Candidate> complete_webhook_keys(std::string_view word, const cli::CompletionContext& ctx);
// The signed-in workspaces' IDs; help: the workspace's name.
std::vector<cli::Candidate> complete_workspace_ids(std::string_view word, const cli::CompletionContext& ctx);

// "@" followed by file paths (the word must begin with "@"); with `stdio`,
// "@-" first when the word is "@" or "@-".
std::vector<cli::Candidate> complete_at_paths(std::string_view word, const cli::CompletionContext& ctx, bool stdio);
std::vector<cli::Candidate> complete_at_path_arg(std::string_view word, const cli::CompletionContext& ctx);
std::vector<cli::Candidate> complete_plain_path(std::string_view word, const cli::CompletionContext& ctx);

// Ready worker templates (kind "worker-…") whose ID begins with the word.
std::vector<cli::Candidate> cookbook_worker_template_candidates(const json::RawList<CookbookRecipe>& recipes,
                                                                std::string_view word);
// Ready custom block templates (kind "worker-custom-block") whose ID begins with the word.
std::vector<cli::Candidate> cookbook_custom_block_template_candidates(const json::RawList<CookbookRecipe>& recipes,
                                                                      std::string_view word);
std::vector<cli::Candidate> complete_worker_templates(std::string_view word, const cli::CompletionContext& ctx);
std::vector<cli::Candidate> complete_custom_block_templates(std::string_view word, const cli::CompletionContext& ctx);

}  // namespace vlx::shared::completion
