// Questions about the public API's OpenAPI description: the endpoint index, the operations a
// concrete or templated path reaches, the one operation a method selects, and the refusal of
// OAuth endpoints for raw requests.
//
// Only the members `get`, `put`, `post`, `patch` and `delete` of a path item are operations.
// Objects are iterated in key order (the JSON tree keeps keys sorted), never document order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "public_api/openapi_description.h"

namespace vlx {

// One operation of one path item.
struct OpenApiOperation {
    std::string method;  // upper case: DELETE, GET, PATCH, POST or PUT
    std::string path;    // the description's path template
    nlohmann::json operation;
    nlohmann::json path_item;
};

// Refuses paths under /v1/oauth (after normalisation).
Status refuse_oauth_path(std::string_view path);

// Every operation object of every path outside /v1/oauth, sorted by path then method.
Result<std::vector<EndpointSummary>> list_endpoints(const nlohmann::json& spec);
Result<std::vector<EndpointSummary>> list_endpoints(const OpenApiDescription& spec);

// The operations of the one path item the path reaches: an exact key, else the templates
// whose segments match (`{…}` matches any segment). Sorted by method.
Result<std::vector<OpenApiOperation>> resolve_operations_for_path(const nlohmann::json& spec, std::string_view path);
Result<std::vector<OpenApiOperation>> resolve_operations_for_path(const OpenApiDescription& spec,
                                                                  std::string_view path);

// The operation of `method` (any case), or the only operation of the path.
Result<OpenApiOperation> select_operation(const nlohmann::json& spec, std::string_view path,
                                          const std::optional<std::string>& method);
Result<OpenApiOperation> select_operation(const OpenApiDescription& spec, std::string_view path,
                                          const std::optional<std::string>& method);

EndpointSummary endpoint_summary(const OpenApiOperation& operation);

}  // namespace vlx
