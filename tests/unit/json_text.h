// JSON text in tests: parsed into a tree, written compactly, records read or written with
// their error messages in place of a value.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx::test {

inline nlohmann::json parse(std::string_view text) { return json::parse_value(text).value(); }

inline std::string compact(const nlohmann::json& value) { return json::write_value(value, json::Layout::Compact); }

// The record read from `text`; a failure fails the test and gives an empty record.
template <class T>
T read(const std::string& text) {
    auto value = json::deserialize<T>(text);
    EXPECT_TRUE(value) << (value ? "" : value.error().message());
    return value ? std::move(value).value() : T{};
}

// "ok", or the message of the failed read of `text`.
template <class T>
std::string error_of(std::string_view text) {
    auto result = json::deserialize<T>(text);
    return result ? "ok" : result.error().message();
}

// The record written, or its error message in angle brackets.
template <class T>
std::string text_of(const T& value) {
    auto text = json::serialize(value);
    return text ? *text : "<" + text.error().message() + ">";
}

}  // namespace vlx::test
