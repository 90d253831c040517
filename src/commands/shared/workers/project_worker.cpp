/*
 * Settles two questions from the local project file: whether it fits the chosen environment, and
 * which worker a command acts on. Both functions load the same ProjectConfig, accept an absent
 * file without a load error, and pass a failed load straight back. They do not call each other:
 * resolving an ID compares no environments, so a caller that needs both answers must make both
 * calls.
 */
#include "commands/shared/workers/project_worker.h"

#include "commands/shared/deploy/summary.h"
#include "commands/shared/ids/ids.h"
#include "config/workers_local_config.h"
#include "util/url.h"
#include "util/utf8.h"

namespace vlx::shared::workers {

namespace {

constexpr std::string_view kDefaultConfigName = "workers.json";

// The project file's name for the environment check: its final component,
// invalid bytes replaced.
std::string config_name_lossy(const ExplicitConfigPath& config_path) {
    if (!config_path) return std::string(kDefaultConfigName);
    std::string name = config_path->filename().string();
    // A path that ends in a slash, such as "conf/", has an empty final component; the default
    // keeps a file name in the message.
    if (name.empty()) return std::string(kDefaultConfigName);
    return utf8_lossy(name);
}

// The project file's name for the missing-ID message: its final component
// when that is valid text.
std::string config_name_strict(const ExplicitConfigPath& config_path) {
    if (!config_path) return std::string(kDefaultConfigName);
    std::string name = config_path->filename().string();
    // Stricter than config_name_lossy: a name with one bad byte is given up whole for workers.json
    // instead of being shown with that byte replaced.
    if (name.empty() || !is_valid_utf8(name)) return std::string(kDefaultConfigName);
    return name;
}

}  // namespace

Status check_workers_config_environment(Environment environment, const ProjectConfig& project,
                                        std::string_view redeploy_command) {
    VLX_TRY_ASSIGN(auto config, project.load());
    if (!config) return {};
    Environment stored(config->environment);
    if (stored == environment) return {};
    std::string file = config_name_lossy(project.path());
    std::string stored_name(stored.as_str());
    return CliError::other(file + " was created for the \"" + stored_name + "\" environment, but you are using \"" +
                               std::string(environment.as_str()) + "\".",
                           "Use `--env " + stored_name +
                               "` to target this config's environment. To redeploy in the selected environment, "
                               "delete the worker and " +
                               file + ", then run `" + std::string(redeploy_command) + "`.");
}

Result<std::string> resolve_worker_id(const std::optional<std::string>& explicit_id, const ProjectConfig& project,
                                      const WorkerIdHints& hints) {
    // Decided before the load, so a broken project file cannot fail a command that was given its
    // worker.
    if (explicit_id) {
        VLX_TRY(shared::ids::ensure_worker_id(*explicit_id));
        return *explicit_id;
    }
    VLX_TRY_ASSIGN(auto config, project.load());
    // The worker ID is looked at before the app ID, so a file that holds both resolves to its
    // worker.
    if (config && config->worker_id) {
        VLX_TRY(shared::ids::ensure_uuid_with_hint(*config->worker_id, hints.kind, hints.invalid_hint));
        return *config->worker_id;
    }
    if (config && config->app_id) {
        // The link follows the environment stored in the file, since this function is not told
        // which one the command runs in.
        return CliError::other(
            "This command doesn't support apps deployed by this version of vlx yet.",
            "Open " +
                shared::deploy::app_install_url(internal_api_base_url(Environment(config->environment)),
                                                *config->app_id, config->workspace_id) +
                " to install the app. Setup asks for its secrets.");
    }
    return CliError::api_with_hint("No worker ID found. Provide a worker ID or run from a directory with " +
                                       config_name_strict(project.path()) + ".",
                                   std::string(hints.missing_hint));
}

}  // namespace vlx::shared::workers
