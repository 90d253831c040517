/*
 * Stops a deploy that gives a name to something the configuration already records, with an error
 * whose hint offers both ways out.
 */
#include "commands/shared/deploy/name.h"

namespace vlx::shared::deploy {

Status check_deploy_name_for_update(const std::optional<WorkersLocalConfig>& config,
                                    const std::optional<std::string>& name, DeployKind kind) {
    // Apps go through the same worker_id, so one check serves both kinds and `kind` changes just
    // the wording.
    if (!config || !config->worker_id || !name) return {};
    std::string word(kind_word(kind));
    std::string flag = kind == DeployKind::App ? "--apps-config-file" : "--workers-config-file";
    return CliError::api_with_hint("Cannot use --name when updating an existing " + word + ".",
                                   "Remove --name to update, or pass " + flag + " <path> to create a new " + word +
                                       " with a different config file.");
}

}  // namespace vlx::shared::deploy
