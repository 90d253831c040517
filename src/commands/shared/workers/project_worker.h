// The worker a command acts on and the environment its project file was written for: what
// the workers and apps commands and their completion share before they talk to the service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::shared::workers {

// Adapts `resolve_worker_id` to its caller: the name of the stored ID in the
// message for an invalid one, and the hints for an invalid or missing one.
struct WorkerIdHints {
    std::string_view kind;
    std::string_view invalid_hint;
    std::string_view missing_hint;
};

inline constexpr WorkerIdHints WORKERS_ID_HINTS{
    "worker ID in workers.json",
    "Run `vlx workers deploy` to recreate workers.json, or update/remove the invalid worker ID manually.",
    "Run `vlx workers deploy` first, or pass a worker ID explicitly.",
};

inline constexpr WorkerIdHints APPS_ID_HINTS{
    "worker ID in the selected app config",
    "Run `vlx apps deploy` to recreate the selected app config, or update/remove the invalid worker ID manually.",
    "Run `vlx apps deploy` first, or provide a worker ID explicitly.",
};

// Succeeds when there is no project file or it was written for `environment`;
// otherwise refuses with the file's environment and how to switch or
// redeploy (`redeploy_command`, e.g. "vlx workers deploy"). A file that
// cannot be read or parsed is its loader's error.
Status check_workers_config_environment(Environment environment, const ProjectConfig& project,
                                        std::string_view redeploy_command);

// The worker to act on: `explicit_id` when given (checked, returned as
// typed; the project file is not read), else the project file's workerId.
// A project file of an app, or none at all, is refused with the hints.
Result<std::string> resolve_worker_id(const std::optional<std::string>& explicit_id, const ProjectConfig& project,
                                      const WorkerIdHints& hints);

}  // namespace vlx::shared::workers
