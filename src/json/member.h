// Lookups of members in a parsed JSON tree, for JSON walked generically (the OpenAPI description,
// files the user writes) and the answers printed as
// they came. An answer the program reads for its values is read as a record (records/), not here.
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

// The member `key` of `value` when it is a string; nullptr otherwise.
inline const std::string* json_string_member(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* found = json_member(value, key);
    return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The member `key` of `value` when it is a string; empty otherwise.
inline std::string json_string_member_or_empty(const nlohmann::json& value, std::string_view key) {
    const std::string* found = json_string_member(value, key);
    return found != nullptr ? *found : std::string();
}

// Whether `value` is an object whose member `key` is the string `text`.
inline bool json_string_member_is(const nlohmann::json& value, std::string_view key, std::string_view text) {
    const std::string* found = json_string_member(value, key);
    return found != nullptr && *found == text;
}

// Whether `value` is an object whose member `key` is a string that is not empty.
inline bool has_non_empty_string(const nlohmann::json& value, std::string_view key) {
    const std::string* found = json_string_member(value, key);
    return found != nullptr && !found->empty();
}

}  // namespace vlx
