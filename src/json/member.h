// Lookups of members in a parsed JSON tree, for the answers read member by member.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vlx {

// The member `key` of `value`; nullptr when `value` is no object or has no such member.
inline const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// Whether `value` is an object whose member `key` is a string that is not empty.
inline bool has_non_empty_string(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* found = json_member(value, key);
    return found != nullptr && found->is_string() && !found->get_ref<const std::string&>().empty();
}

}  // namespace vlx
