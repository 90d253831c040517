/*
 * Walks a parsed manifest or lockfile depth first and stops at the first sign of a local or
 * workspace dependency. The JSON and YAML walks share one prefix test for strings. They differ at
 * the keys: JSON keys are plain strings, while YAML keys are full values.
 */
#include "commands/workers/dependency_mentions.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "json/member.h"

namespace vlx::workers {

namespace {

bool mentions_local_reference(std::string_view text) {
    // Just the start of the text counts, and case matters: file:../lib and workspace:* match,
    // profile:x does not. The size bounds equal the prefix lengths.
    return (text.size() >= 5 && (text.starts_with("file:") || text.starts_with("link:"))) ||
           (text.size() >= 10 && text.starts_with("workspace:"));
}

}  // namespace

bool json_mentions_workspace_dependency(const nlohmann::json& value) {
    if (value.is_string()) return mentions_local_reference(value.get_ref<const std::string&>());
    if (value.is_array()) {
        for (const auto& item : value) {
            if (json_mentions_workspace_dependency(item)) return true;
        }
        return false;
    }
    if (value.is_object()) {
        if (json_member(value, "workspaces") != nullptr) return true;
        for (const auto& [key, member] : value.items()) {
            if (mentions_local_reference(key) || json_mentions_workspace_dependency(member)) return true;
        }
    }
    return false;
}

bool yaml_mentions_workspace_dependency(const yaml::Value& value) {
    using Kind = yaml::Value::Kind;
    switch (value.kind) {
        case Kind::String: return mentions_local_reference(value.text);
        case Kind::Sequence:
            for (const yaml::Value& item : value.items) {
                if (yaml_mentions_workspace_dependency(item)) return true;
            }
            return false;
        case Kind::Mapping:
            for (const yaml::Entry& e : value.entries) {
                if (e.key.kind == Kind::String && e.key.text == "workspaces") return true;
            }
            for (const yaml::Entry& e : value.entries) {
                // A YAML key may itself be a sequence or mapping, so it gets the full walk instead
                // of just the prefix test.
                if (yaml_mentions_workspace_dependency(e.key) || yaml_mentions_workspace_dependency(e.value))
                    return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace vlx::workers
