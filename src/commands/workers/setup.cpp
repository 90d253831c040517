#include "commands/workers/setup.h"

#include <unistd.h>

#include "commands/account/workspace_picker.h"
#include "commands/shared/deploy_output.h"
#include "commands/shared/ids.h"
#include "config/workers_local_config.h"
#include "config/workspaces.h"
#include "output.h"
#include "tui/prompt.h"
#include "util/env.h"
#include "util/url.h"
#include "util/utf8.h"

namespace vlx {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultConfigName = "workers.json";

// The project file's name for the environment check: its final component,
// invalid bytes replaced.
std::string config_name_lossy(const ExplicitConfigPath& config_path) {
    if (!config_path) return std::string(kDefaultConfigName);
    std::string name = config_path->filename().string();
    if (name.empty()) return std::string(kDefaultConfigName);
    return utf8_lossy(name);
}

// The project file's name for the missing-ID message: its final component
// when that is valid text.
std::string config_name_strict(const ExplicitConfigPath& config_path) {
    if (!config_path) return std::string(kDefaultConfigName);
    std::string name = config_path->filename().string();
    if (name.empty() || !is_valid_utf8(name)) return std::string(kDefaultConfigName);
    return name;
}

}  // namespace

Status check_workers_config_environment(Environment environment, const ExplicitConfigPath& config_path,
                                        std::string_view redeploy_command) {
    VLX_TRY_ASSIGN(auto config, WorkersLocalConfig::load(config_path));
    if (!config) return {};
    Environment stored(config->environment);
    if (stored == environment) return {};
    std::string file = config_name_lossy(config_path);
    std::string stored_name(stored.as_str());
    return CliError::other(file + " was created for the \"" + stored_name + "\" environment, but you are using \"" +
                               std::string(environment.as_str()) + "\".",
                           "Use `--env " + stored_name +
                               "` to target this config's environment. To redeploy in the selected environment, "
                               "delete the worker and " +
                               file + ", then run `" + std::string(redeploy_command) + "`.");
}

Result<std::string> resolve_worker_id(const std::optional<std::string>& explicit_id,
                                      const ExplicitConfigPath& config_path, const WorkerIdHints& hints) {
    if (explicit_id) {
        VLX_TRY(ids::ensure_worker_id(*explicit_id));
        return *explicit_id;
    }
    VLX_TRY_ASSIGN(auto config, WorkersLocalConfig::load(config_path));
    if (config && config->worker_id) {
        VLX_TRY(ids::ensure_uuid_with_hint(*config->worker_id, hints.kind, hints.invalid_hint));
        return *config->worker_id;
    }
    if (config && config->app_id) {
        return CliError::other("This command doesn't support apps deployed by this version of vlx yet.",
                               "Open " +
                                   app_install_url(internal_api_base_url(Environment(config->environment)),
                                                   *config->app_id, config->workspace_id) +
                                   " to install the app. Setup asks for its secrets.");
    }
    return CliError::api_with_hint("No worker ID found. Provide a worker ID or run from a directory with " +
                                       config_name_strict(config_path) + ".",
                                   std::string(hints.missing_hint));
}

Result<std::optional<std::string>> select_target_workspace(Environment environment,
                                                           const ExplicitConfigPath& config_path) {
    if (env_setting("VELLIX_WORKSPACE_ID")) return std::optional<std::string>();
    VLX_TRY_ASSIGN(auto config, WorkersLocalConfig::load(config_path));
    if (config && config->workspace_id && !config->workspace_id->empty()) return std::optional<std::string>();
    VLX_TRY_ASSIGN(auto entries, cached_workspaces_for_environment(environment));
    if (entries.size() <= 1 || !workers_interactive()) return std::optional<std::string>();
    VLX_TRY_ASSIGN(std::string chosen, pick_workspace(environment, entries));
    return std::optional<std::string>(std::move(chosen));
}

Result<std::string> resolve_new_worker_name() {
    if (!workers_interactive()) {
        return CliError::other("A worker name is required to create a new worker.",
                               "Pass `--name <name>` for non-interactive use.");
    }
    tui::InputPrompt prompt;
    prompt.prompt = "Worker name";
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    std::string proposed = ec ? std::string() : utf8_lossy(cwd.filename().string());
    if (!proposed.empty()) prompt.default_value = proposed;
    auto answer = tui::input_text(tui::standard_prompt_terminal(), prompt);
    if (!answer) return context_prompt_failed(tui::prompt_error_cause(answer.error()));
    return std::move(answer).value();
}

bool workers_interactive() { return is_terminal_fd(STDIN_FILENO) && is_terminal(StdStream::Err); }

Result<bool> confirm_workers_action(bool yes, std::string_view question) {
    return confirm_workers_action(yes, question, workers_interactive());
}

Result<bool> confirm_workers_action(bool yes, std::string_view question, bool interactive) {
    if (yes) return true;
    if (!interactive) {
        return CliError::other("Cannot confirm in a non-interactive environment.",
                               "Use --yes to skip the confirmation prompt.");
    }
    auto answer = tui::confirm(tui::standard_prompt_terminal(), question, false);
    if (!answer) return context_read_confirmation(tui::prompt_error_cause(answer.error()));
    return answer.value();
}

}  // namespace vlx
