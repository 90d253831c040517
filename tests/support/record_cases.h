// Helpers for tests of declared JSON records: read-then-write cases and round trips.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace vlx::testing {

// Reads `input` as T and writes the record back compact, so one string shows
// what was read and how the writer treats it; a refused input gives
// "error: <reader message>".
template <class T>
std::string read_back(std::string_view input) {
    Result<T> read = json::deserialize<T>(input);
    if (!read) return "error: " + read.error().message();
    Result<std::string> written = json::serialize(*read, json::Layout::Compact);
    if (!written) return "write error: " + written.error().message();
    return *written;
}

struct ReadCase {
    std::string input;
    std::string expected;  // compact JSON of the record read, or "error: ..."
};

template <class T>
void expect_read_cases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(read_back<T>(c.input), c.expected);
    }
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

}  // namespace vlx::testing
