/*
 * Cuts one operation out of a whole description and gathers the components it needs. Collection
 * and resolution call each other: a walk over a value finds references, each new reference is
 * entered in the shared `refs` set, and the component it names is walked in turn. The fragment is
 * assembled only once that set is complete, so a reference that cannot be resolved fails the whole
 * call before any output exists. Component pointers lead into `spec`, which must stay alive and
 * unchanged while they are used.
 */
#include "public_api/openapi_fragment.h"

#include <vector>

#include "json/member.h"
#include "util/ascii.h"

namespace vlx {

namespace {

constexpr std::string_view kComponentsPrefix = "#/components/";

// Adds the pair and walks its component when it is new.
Status add_component(const nlohmann::json& spec, std::string section, std::string name, ComponentRefs& refs) {
    // The pair goes in before its component is walked, so a component that refers back to itself
    // finds its pair present and stops. Set nodes stay put on insertion, which keeps `it` valid
    // while the walk below adds more pairs.
    auto [it, inserted] = refs.emplace(std::move(section), std::move(name));
    if (!inserted) return {};
    VLX_TRY_ASSIGN(const nlohmann::json* component, resolve_component(spec, it->first, it->second));
    return collect_component_refs(spec, *component, refs);
}

}  // namespace

Result<const nlohmann::json*> resolve_component(const nlohmann::json& spec, std::string_view section,
                                                std::string_view name) {
    // The JSON pointer /components/<section>/<name> with both tokens escaped: evaluating it
    // looks the two texts up literally as member names.
    const nlohmann::json* components = json_member(spec, "components");
    const nlohmann::json* sec = components != nullptr ? json_member(*components, section) : nullptr;
    const nlohmann::json* found = nullptr;
    if (sec != nullptr && sec->is_object()) {
        found = json_member(*sec, name);
    } else if (sec != nullptr && sec->is_array() && is_ascii_digits(name) && (name == "0" || name.front() != '0')) {
        std::size_t index = 0;
        // Eighteen digits always fit 64 bits, so `std::stoull` cannot throw out of range; a longer
        // index counts as not found.
        bool fits = name.size() <= 18;
        if (fits) index = std::stoull(std::string(name));
        if (fits && index < sec->size()) found = &(*sec)[index];
    }
    if (found == nullptr) {
        return CliError::api("OpenAPI component `#/components/" + std::string(section) + "/" + std::string(name) +
                             "` is missing.");
    }
    return found;
}

Status collect_component_refs(const nlohmann::json& spec, const nlohmann::json& value, ComponentRefs& refs) {
    // Depth-first without recursion over the value's own nesting; components reached through
    // references are walked by add_component (each once, so cycles end).
    std::vector<const nlohmann::json*> stack{&value};
    while (!stack.empty()) {
        const nlohmann::json* current = stack.back();
        stack.pop_back();
        if (current->is_array()) {
            // Pushed backwards so that the stack pops the items in document order. The order
            // decides which missing component is reported first, not what ends up in `refs`.
            for (auto it = current->rbegin(); it != current->rend(); ++it) stack.push_back(&*it);
        } else if (current->is_object()) {
            if (const std::string* ref = json_string_member(*current, "$ref")) {
                std::string_view text = *ref;
                if (text.starts_with(kComponentsPrefix)) {
                    std::string_view rest = text.substr(kComponentsPrefix.size());
                    // "#/components/schemas/Pet" leaves "schemas/Pet", giving section "schemas"
                    // and name "Pet". The split is at the first slash, so later slashes stay in
                    // the name; without a slash the reference is passed over.
                    std::size_t slash = rest.find('/');
                    if (slash != std::string_view::npos) {
                        VLX_TRY(add_component(spec, std::string(rest.substr(0, slash)),
                                              std::string(rest.substr(slash + 1)), refs));
                    }
                }
            }
            // The members beside a `$ref` are walked too, so references nested in them are also
            // collected.
            std::vector<const nlohmann::json*> members;
            for (const auto& member : *current) members.push_back(&member);
            for (auto it = members.rbegin(); it != members.rend(); ++it) stack.push_back(*it);
        }
    }
    return {};
}

Result<nlohmann::json> reduced_openapi_fragment(const nlohmann::json& spec, const OpenApiOperation& operation) {
    nlohmann::json path_item = nlohmann::json::object();
    if (const nlohmann::json* params = json_member(operation.path_item, "parameters"))
        path_item["parameters"] = *params;
    // The key is lower case as path items require, so a method "GET" is stored under "get". Other
    // operations of the same path are left out, and so are components only they use.
    path_item[ascii_lowercase(operation.method)] = operation.operation;

    ComponentRefs refs;
    if (const nlohmann::json* params = json_member(path_item, "parameters"))
        VLX_TRY(collect_component_refs(spec, *params, refs));
    VLX_TRY(collect_component_refs(spec, operation.operation, refs));

    const nlohmann::json* security = json_member(operation.operation, "security");
    // The description's own `security` applies only when the operation has none. An empty array on
    // the operation still counts as present, so it adds no schemes and is copied as it is.
    if (security == nullptr) security = json_member(spec, "security");
    if (security != nullptr && security->is_array()) {
        for (const auto& requirement : *security) {
            if (!requirement.is_object()) continue;
            for (const auto& [name, scopes] : requirement.items()) {
                (void)scopes;
                // Requirements name schemes by bare key, not by `$ref`, so the walks above cannot
                // find them and they are added here.
                VLX_TRY(add_component(spec, "securitySchemes", name, refs));
            }
        }
    }

    nlohmann::json fragment = nlohmann::json::object();
    for (const char* key : {"openapi", "info", "servers"})
        if (const nlohmann::json* member = json_member(spec, key)) fragment[key] = *member;
    fragment["paths"] = nlohmann::json::object();
    fragment["paths"][operation.path] = std::move(path_item);
    if (security != nullptr) fragment["security"] = *security;
    if (!refs.empty()) {
        nlohmann::json components = nlohmann::json::object();
        for (const auto& [section, name] : refs) {
            // Every pair was resolved while it was collected, so this lookup repeats one that
            // succeeded. An entry taken from an array section is written as an object member,
            // index 0 under the key "0".
            VLX_TRY_ASSIGN(const nlohmann::json* component, resolve_component(spec, section, name));
            components[section][name] = *component;
        }
        fragment["components"] = std::move(components);
    }
    return fragment;
}

}  // namespace vlx
