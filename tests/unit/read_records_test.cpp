// Records that the program only reads: the internal API's error body and the
// as-code state file.
#include <gtest/gtest.h>

#include "rpc/error_response.h"
#include "commands/vellix_as_code/raw_state.h"

namespace vlx {
namespace {

// Returns "ok" for text that parses, so a case that should be refused but is accepted shows up as
// a plain mismatch with the expected message, and error() is read only on a failed result.
template <class T>
std::string error_of(std::string_view text) {
    auto result = json::deserialize<T>(text);
    return result ? "ok" : result.error().message();
}

// The error body is read from an object, where an unknown key such as status is skipped, or from
// an array.
TEST(ApiErrorBody, Reading) {
    auto full = json::deserialize<VellixApiErrorResponse>(R"({"name":"NotFound","status":404,"message":"No such worker"})");
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->name, "NotFound");
    EXPECT_EQ(full->message, "No such worker");

    // Position decides the field in array form: message comes first and name second, the reverse
    // of the order in the object above.
    auto array = json::deserialize<VellixApiErrorResponse>(R"(["m","n"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->message, "m");
    EXPECT_EQ(array->name, "n");

    // Columns count from 1 and point at the last character read. The object {"name":"x"} is 12
    // characters long, so the missing field is noticed at its closing brace, column 12, while the
    // HTML page fails on its first character.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"name":"x"})", "missing field `message` at line 1 column 12"},
        {R"({})", "missing field `message` at line 1 column 2"},
        {"<html><body>Bad gateway</body></html>", "expected value at line 1 column 1"},
        {R"(["m"])", "invalid length 1, expected struct VellixApiErrorResponse with 2 elements at line 1 column 5"},
    };
    for (const auto& [text, message] : refused) EXPECT_EQ(error_of<VellixApiErrorResponse>(text), message) << text;
}

TEST(AsCodeStateFile, Reading) {
    // An empty object, an empty array and a null meta must all give the same value as a
    // default-built RawState.
    for (const char* empty : {"{}", "[]", R"({"meta":null})"}) {
        auto state = json::deserialize<vellix_as_code::RawState>(empty);
        ASSERT_TRUE(state) << state.error().message();
        EXPECT_EQ(*state, vellix_as_code::RawState{}) << empty;
    }

    // The key "b" appears twice, first with an array and then with true, so the map ends with two
    // entries. The timestamp is 2^64 - 1, the largest u64, and must come through exactly.
    auto state = json::deserialize<vellix_as_code::RawState>(R"({
        "resourceIdToResourcePointers": {"b": [1, {"z": 2, "a": null}], "a": "x", "b": true},
        "resourceIdToPointerMappings": {},
        "meta": {"workspaceId": "ws", "lastAppliedAtMs": 18446744073709551615}
    })");
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(state->resource_id_to_resource_pointers.size(), 2u);
    EXPECT_EQ(state->resource_id_to_resource_pointers.at("b"), nlohmann::json(true)) << "the later value wins";
    EXPECT_EQ(state->resource_id_to_resource_pointers.at("a"), nlohmann::json("x"));
    ASSERT_TRUE(state->meta);
    EXPECT_EQ(state->meta->workspace_id, "ws");
    EXPECT_EQ(state->meta->last_applied_at_ms, 18446744073709551615u);
    EXPECT_FALSE(state->meta->last_script);
    EXPECT_TRUE(state->meta->created_record_counts.empty());

    // Two elements are enough for meta in array form, since the last two of its four fields may be
    // missing. With one element the timestamp is absent, and the text is refused below.
    auto short_meta = json::deserialize<vellix_as_code::RawState>(R"({"meta":["ws",5]})");
    ASSERT_TRUE(short_meta) << short_meta.error().message();
    EXPECT_EQ(short_meta->meta->last_applied_at_ms, 5u);

    // Null is accepted for meta itself but not for a map, which has to be left out instead. A
    // nested error is placed inside the nested value: the missing lastAppliedAtMs is reported at
    // column 28, the brace closing meta, not at column 29, the end of the text.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"meta":{"workspaceId":"ws"}})", "missing field `lastAppliedAtMs` at line 1 column 28"},
        {R"({"meta":{"workspaceId":"ws","lastAppliedAtMs":1,"createdRecordCounts":{"page":-1}}})",
         "invalid value: integer `-1`, expected u64 at line 1 column 80"},
        {R"({"meta":{"workspaceId":"ws","lastAppliedAtMs":1.5}})",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 49"},
        {R"({"meta":{"workspaceId":"ws","lastAppliedAtMs":1,"createdRecordCounts":null}})",
         "invalid type: null, expected a map at line 1 column 74"},
        {R"({"resourceIdToPointerMappings":null})", "invalid type: null, expected a map at line 1 column 35"},
        {R"({"meta":["ws"]})", "invalid length 1, expected struct StateMeta with 4 elements at line 1 column 14"},
    };
    for (const auto& [text, message] : refused) EXPECT_EQ(error_of<vellix_as_code::RawState>(text), message) << text;
}

}  // namespace
}  // namespace vlx
