// Whether a package manifest or lockfile mentions a local or workspace
// dependency: any string (values and keys alike) beginning with "file:",
// "link:" or "workspace:", or an object with a "workspaces" member. Such a
// project cannot have its production dependencies installed in isolation.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "util/yaml_reader.h"

namespace vlx::workers {

bool json_mentions_workspace_dependency(const nlohmann::json& value);
// The same for a YAML document (pnpm-lock.yaml); mapping keys count like strings.
bool yaml_mentions_workspace_dependency(const yaml::Value& value);

}  // namespace vlx::workers
