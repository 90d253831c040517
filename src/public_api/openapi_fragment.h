// The reduced OpenAPI fragment of one operation: a self-contained description holding the
// operation, its path-level parameters, its security requirements and every component they
// reach through `#/components/<section>/<name>` references.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "error.h"
#include "public_api/catalog.h"

namespace vlx {

// (section, name), ordered by section then name.
using ComponentRefs = std::set<std::pair<std::string, std::string>>;

// The value at /components/<section>/<name>, or CliError::Api "OpenAPI component ... is missing.".
Result<const nlohmann::json*> resolve_component(const nlohmann::json& spec, std::string_view section,
                                                std::string_view name);

// Adds every component reached from `value` (directly or through other components) to `refs`.
Status collect_component_refs(const nlohmann::json& spec, const nlohmann::json& value, ComponentRefs& refs);

Result<nlohmann::json> reduced_openapi_fragment(const nlohmann::json& spec, const OpenApiOperation& operation);

}  // namespace vlx
