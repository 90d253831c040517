/*
 * Ties a directory to an existing app by writing a new project file. The workspace is settled
 * first, then the path, then the text, so a failure in any of these returns before the file is
 * created. The workspace comes from the first source that offers one, and asking at a terminal is
 * the last resort. The project configuration in the context is told to forget only once the file
 * exists.
 */
#include "commands/apps/link.h"

#include <cerrno>

#include "commands/shared/ids/ids.h"
#include "commands/shared/sign_in/workspace_picker.h"
#include "config/paths.h"
#include "config/workers_local_config.h"
#include "config/workspaces.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/env.h"

namespace vlx::apps {

Result<std::string> select_link_workspace(Environment environment, const std::optional<std::string>& workspace_id) {
    // A given argument wins outright: it is returned as it came, and neither the environment
    // variable nor the cached workspaces are read.
    if (workspace_id) return *workspace_id;
    if (auto from_env = env_setting("VELLIX_WORKSPACE_ID")) {
        auto checked =
            shared::ids::validate_uuid_arg(*from_env, shared::ids::WORKSPACE_ID_KIND, shared::ids::WORKSPACE_ID_HINT);
        if (!checked) {
            // The checker's message is kept, but the hint is replaced so that it names the
            // variable the bad value came from.
            return CliError::other(checked.message(), "Set a valid VELLIX_WORKSPACE_ID or pass --workspace-id.");
        }
        return *from_env;
    }
    VLX_TRY_ASSIGN(auto entries, cached_workspaces_for_environment(environment));
    if (entries.empty())
        return CliError::auth("No signed-in workspaces found.", "Run `vlx login` or pass --workspace-id.");
    if (entries.size() == 1) return entries.front().id;
    // Picking needs a terminal. With two cached workspaces and no terminal the command fails here
    // and does not choose one itself.
    if (!is_interactive()) {
        return CliError::other("More than one signed-in workspace found.",
                               "Pass --workspace-id when running without a terminal.");
    }
    return shared::sign_in::pick_workspace(environment, entries);
}

Result<std::string> linked_app_config_text(Environment environment, const std::string& workspace_id,
                                           const std::string& app_id) {
    WorkersLocalConfig config;
    config.environment = environment.value();
    config.workspace_id = workspace_id;
    config.app_id = app_id;
    return json::serialize(config, json::Layout::Pretty);
}

Status run_link(const LinkArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(std::string workspace_id, select_link_workspace(environment, args.workspace_id));
    VLX_TRY_ASSIGN(std::filesystem::path path, workers_config_path(ctx.project_config.path()));
    auto text = linked_app_config_text(environment, workspace_id, args.app_id);
    if (!text) return CliError::json("Failed to serialize " + display_path(path), make_cause(text.error().message()));
    // Published in one step under its name, and only when nothing is there
    // yet: an existing project file (or a link of that name) stays untouched,
    // and a failed write leaves no partial file.
    FileStep failed_step = FileStep::Create;
    OsStatus created = create_file_exclusively(path, *text, &failed_step);
    if (!created) {
        // The step tells the two failures apart. The hint about an existing file belongs to
        // creation alone and is added just for EEXIST.
        if (failed_step == FileStep::Write)
            return CliError::io("Failed to write " + display_path(path), created.cause());
        std::string message = "Failed to create " + display_path(path);
        if (created.error_number() == EEXIST) message += " (it may already exist)";
        return CliError::io(std::move(message), created.cause());
    }
    ctx.project_config.forget();
    print_success("Linked app in " + display_path(path));
    return {};
}

}  // namespace vlx::apps
