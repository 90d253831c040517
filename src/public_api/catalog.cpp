/*
 * Turns an OpenAPI tree into an endpoint index and resolves a typed path, with or without a
 * method, to its operations. Path questions follow one chain: the OAuth refusal, normalisation, a
 * lookup among the path keys, then the choice of a method in select_operation, which builds on
 * resolve_operations_for_path. The path overloads taking an OpenApiDescription have it produce a
 * reduced tree and pass that to the JSON overloads, so matching and error texts live in one place.
 * No state is kept between calls.
 */
#include "public_api/catalog.h"

#include <algorithm>

#include "json/member.h"
#include "public_api/client.h"
#include "util/ascii.h"

namespace vlx {

// The prefix test runs on the normalised path, so a missing leading slash or surrounding blanks do
// not get a path past it.
Status refuse_oauth_path(std::string_view path) {
    if (normalize_api_path(path).starts_with(OPENAPI_OAUTH_PREFIX)) {
        return CliError::api_with_hint("OAuth endpoints are not yet supported by `vlx api`.",
                                       "Use `vlx api ls` to inspect the currently supported public API surface.");
    }
    return {};
}

// Reads operation.operation, method and path but never path_item, which lets list_endpoints leave
// that member null.
EndpointSummary endpoint_summary(const OpenApiOperation& operation) {
    EndpointSummary row{operation.method,
                        operation.path,
                        json_string_member_or_empty(operation.operation, "summary"),
                        {},
                        json_string_member_or_empty(operation.operation, "operationId")};
    // Tags that are missing or not an array leave the list empty, and entries that are not strings
    // are skipped.
    if (const nlohmann::json* tags = json_member(operation.operation, "tags"); tags != nullptr && tags->is_array()) {
        for (const auto& tag : *tags)
            if (tag.is_string()) row.tags.push_back(tag.get<std::string>());
    }
    return row;
}

Result<std::vector<EndpointSummary>> list_endpoints(const nlohmann::json& spec) {
    const nlohmann::json* paths = json_member(spec, "paths");
    if (paths == nullptr || !paths->is_object()) return openapi_missing_paths();
    std::vector<EndpointSummary> rows;
    for (const auto& [templ, item] : paths->items()) {
        // Malformed path items are skipped here so that one of them does not cost the whole index;
        // resolve_operations_for_path reports them as an error instead.
        if (std::string_view(templ).starts_with(OPENAPI_OAUTH_PREFIX) || !item.is_object()) continue;
        for (const auto& [name, operation] : item.items()) {
            // A path item may also hold members such as "parameters", which are not operations.
            if (!is_openapi_method_member(name) || !operation.is_object()) continue;
            rows.push_back(endpoint_summary({to_upper_ascii(name), templ, operation, nlohmann::json()}));
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const EndpointSummary& a, const EndpointSummary& b) {
        if (a.path != b.path) return a.path < b.path;
        return a.method < b.method;
    });
    return rows;
}

Result<std::vector<OpenApiOperation>> resolve_operations_for_path(const nlohmann::json& spec, std::string_view path) {
    VLX_TRY(refuse_oauth_path(path));
    const std::string normalized = normalize_api_path(path);
    const nlohmann::json* paths = json_member(spec, "paths");
    if (paths == nullptr || !paths->is_object()) return openapi_missing_paths();

    std::vector<std::string> candidates;
    // An exact key wins outright, so a literal path is not ambiguous with a template that also
    // covers it. It also lets a caller type the template itself, which is what the hint for
    // several matches asks for.
    if (paths->contains(normalized)) {
        candidates.push_back(normalized);
    } else {
        for (const auto& [templ, item] : paths->items())
            if (path_template_matches(templ, normalized)) candidates.push_back(templ);
    }
    if (candidates.empty()) {
        return CliError::api_with_hint("No OpenAPI operation matched `" + normalized + "`.",
                                       "Run `vlx api ls` to inspect available endpoints.");
    }
    // Two templates can cover one path: "/v1/a/b" matches both "/v1/a/{x}" and "/v1/{y}/b". No
    // ranking is attempted; the caller has to name one.
    if (candidates.size() > 1) {
        std::string keys;
        for (const auto& k : candidates) keys += (keys.empty() ? "" : ", ") + k;
        return CliError::api_with_hint(
            "Multiple OpenAPI paths matched `" + normalized + "`: " + keys,
            "Use the templated path explicitly when requesting `--spec`, `--docs`, or endpoint help.");
    }
    const std::string& key = candidates.front();
    // The const operator[] requires an existing key, which holds because every candidate was taken
    // from this object.
    const nlohmann::json& item = (*paths)[key];
    if (!item.is_object()) return CliError::api("OpenAPI path item for `" + key + "` is not an object.");

    std::vector<OpenApiOperation> operations;
    // Each entry gets its own copy of the operation and of the whole path item, so the result does
    // not depend on the lifetime of the tree.
    for (const auto& [name, operation] : item.items())
        if (is_openapi_method_member(name)) operations.push_back({to_upper_ascii(name), key, operation, item});
    std::stable_sort(operations.begin(), operations.end(),
                     [](const OpenApiOperation& a, const OpenApiOperation& b) { return a.method < b.method; });
    if (operations.empty()) {
        // A path item with parameters only: nothing to call or describe.
        return CliError::api_with_hint("OpenAPI path `" + key + "` has no operations.",
                                       "Run `vlx api ls` to inspect available endpoints.");
    }
    return operations;
}

Result<OpenApiOperation> select_operation(const nlohmann::json& spec, std::string_view path,
                                          const std::optional<std::string>& method) {
    VLX_TRY_ASSIGN(auto operations, resolve_operations_for_path(spec, path));
    // front() is valid because resolve_operations_for_path returns an error rather than an empty
    // list.
    const std::string& templ = operations.front().path;
    if (method) {
        std::string wanted = to_upper_ascii(*method);
        for (auto& op : operations)
            if (op.method == wanted) return std::move(op);
        std::string methods;
        for (const auto& op : operations) methods += (methods.empty() ? "" : ", ") + op.method;
        return CliError::api_with_hint("`" + templ + "` does not support `" + wanted + "`.",
                                       "Available methods: " + methods);
    }
    // Without a method, a single operation is unambiguous; with several, the error lists them with
    // their summaries, as in "GET List jobs; POST Create job".
    if (operations.size() == 1) return std::move(operations.front());
    std::string items;
    for (const auto& op : operations) {
        if (!items.empty()) items += "; ";
        items += op.method + " " + endpoint_summary(op).summary;
    }
    return CliError::api_with_hint("Multiple methods are available for `" + templ + "`: " + items,
                                   "Pass `-X <METHOD>` to choose the operation you want.");
}

// The description is read the fast way: the index from its own walk, path resolution on a
// tree of the path items that can match only.
Result<std::vector<EndpointSummary>> list_endpoints(const OpenApiDescription& spec) { return spec.endpoints(); }

Result<std::vector<OpenApiOperation>> resolve_operations_for_path(const OpenApiDescription& spec,
                                                                  std::string_view path) {
    // Refused before the description is asked for a tree, so an OAuth path costs no parsing and
    // gets the OAuth message.
    VLX_TRY(refuse_oauth_path(path));
    // The reduced tree is local and dies on return; the operations handed back hold copies, not
    // references into it.
    VLX_TRY_ASSIGN(nlohmann::json reduced, spec.paths_tree_for(normalize_api_path(path)));
    return resolve_operations_for_path(reduced, path);
}

Result<OpenApiOperation> select_operation(const OpenApiDescription& spec, std::string_view path,
                                          const std::optional<std::string>& method) {
    VLX_TRY(refuse_oauth_path(path));
    VLX_TRY_ASSIGN(nlohmann::json reduced, spec.paths_tree_for(normalize_api_path(path)));
    return select_operation(reduced, path, method);
}

}  // namespace vlx
