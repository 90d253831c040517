// Table-driven checks of JSON records: each case reads an input as one record
// type and expects either the record written back or the reader's message;
// round trips; the bodies of request records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::test {

// Reads `input` as T and writes the record back in `layout`; a failed read
// gives "error: " and the reader's message.
template <class T>
std::string reread(std::string_view input, json::Layout layout = json::Layout::Compact) {
    auto read = json::deserialize<T>(input);
    if (!read) return "error: " + read.error().message();
    auto written = json::serialize(*read, layout);
    if (!written) return "write error: " + written.error().message();
    return *written;
}

// One input and what reading it gives: the record written compact, or
// "error: <message>".
struct RecordCase {
    std::string input;
    std::string expected;
};

// The same for records read from a parsed JSON value (a tool's answer): the
// text is parsed first (a syntax error gives "parse error: "), then converted.
template <class T>
std::string reread_value(std::string_view input, json::Layout layout = json::Layout::Compact) {
    auto tree = json::parse_value(input);
    if (!tree) return "parse error: " + tree.error().message();
    auto read = json::from_json_value<T>(*tree);
    if (!read) return "error: " + read.error().message();
    auto written = json::serialize(*read, layout);
    if (!written) return "write error: " + written.error().message();
    return *written;
}

template <class T, std::size_t N>
void expect_value_cases(const RecordCase (&cases)[N]) {
    for (const auto& c : cases) EXPECT_EQ(reread_value<T>(c.input), c.expected) << "input: " << c.input;
}

template <class T, std::size_t N>
void expect_cases(const RecordCase (&cases)[N]) {
    for (const auto& c : cases) EXPECT_EQ(reread<T>(c.input), c.expected) << "input: " << c.input;
}

// The same where the position is beside the point: " at line L column C" is
// cut from the reader's message before comparing.
inline std::string without_position(std::string text) {
    auto at = text.rfind(" at line ");
    if (text.rfind("error: ", 0) == 0 && at != std::string::npos) text.erase(at);
    return text;
}

template <class T, std::size_t N>
void expect_messages(const RecordCase (&cases)[N]) {
    for (const auto& c : cases) EXPECT_EQ(without_position(reread<T>(c.input)), c.expected) << "input: " << c.input;
}

// Writes `value` in both layouts and reads each text back into an equal record.
template <class T>
void expect_round_trip(const T& value) {
    for (json::Layout layout : {json::Layout::Compact, json::Layout::Pretty}) {
        Result<std::string> text = json::serialize(value, layout);
        ASSERT_TRUE(text.ok());
        Result<T> back = json::deserialize<T>(*text);
        ASSERT_TRUE(back.ok()) << *text << "\n" << back.error().message();
        EXPECT_TRUE(*back == value) << *text;
    }
}

// The compact body of a request record.
template <class T>
std::string body(const T& request) {
    Result<std::string> text = json::serialize(request, json::Layout::Compact);
    return text.ok() ? *text : "write error: " + text.error().message();
}

// A RawList holding `elements`, read back from their text as an answer would be.
template <class T>
json::RawList<T> raw_list(const std::vector<T>& elements) {
    Result<std::string> text = json::serialize(elements, json::Layout::Compact);
    EXPECT_TRUE(text.ok());
    Result<json::RawList<T>> list = json::deserialize<json::RawList<T>>(text.ok() ? *text : "[]");
    EXPECT_TRUE(list.ok()) << list.error().message();
    return list.ok() ? std::move(*list) : json::RawList<T>{};
}

// A RawMap holding `entries`, read back from their text as an answer would be.
template <class T>
json::RawMap<T> raw_map(const std::map<std::string, T>& entries) {
    Result<std::string> text = json::serialize(entries, json::Layout::Compact);
    EXPECT_TRUE(text.ok());
    Result<json::RawMap<T>> map = json::deserialize<json::RawMap<T>>(text.ok() ? *text : "{}");
    EXPECT_TRUE(map.ok()) << map.error().message();
    return map.ok() ? std::move(*map) : json::RawMap<T>{};
}

}  // namespace vlx::test
