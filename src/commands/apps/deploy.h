// `vlx apps deploy`: creates the app the first time (and records it in the app
// project file at once), then uploads the project's source as a new build,
// echoes the service's build stream and prints where to install the app.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/apps/args.h"
#include "commands/context.h"
#include "config/workers_local_config.h"
#include "error.h"
#include "output.h"
#include "records/build_stream.h"

namespace vlx::apps {

// The app to update (its ID), or none to create a new one. A project file of
// an older program (with a workerId) is refused; so are --name, and a
// --description that is not blank, when the file already names an app.
Result<std::optional<std::string>> check_app_config_for_deploy(const std::optional<WorkersLocalConfig>& config,
                                                               const std::optional<std::string>& name,
                                                               const std::optional<std::string>& description);

// The trimmed text of package.json's "vellix"."<key>" in `directory` when it
// is a string that is not blank; none on any problem.
std::optional<std::string> package_json_app_field(const std::filesystem::path& directory, std::string_view key);

struct NewAppDetails {
    std::string name;
    std::optional<std::string> description;
};

// The name and description of a new app: from the flags, else asked at a
// terminal (proposing package.json's vellix.name / vellix.description or the
// directory's name), else the description from package.json; a name is
// required without a terminal.
Result<NewAppDetails> resolve_new_app_details(const std::optional<std::string>& name,
                                              const std::optional<std::string>& description, bool interactive);

// The result: human lines on standard error, the install URL alone (plain), or
// the JSON document.
Status print_deploy_result(const std::string& app_id, const AppBuildResult& build, const std::string& install_url,
                           OutputMode mode);

Status run_deploy(const DeployArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps
