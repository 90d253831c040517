// The state file of a project as code.
#include <gtest/gtest.h>

#include "commands/vellix_as_code/raw_state.h"
#include "json_text.h"

namespace vlx {
namespace {

using test::error_of;

// Reads state files from literal JSON and checks three things in turn: spellings that count as an
// empty state, a filled state with absent and repeated members, and malformed input with its exact
// message and position.
TEST(AsCodeStateFile, Reading) {
    for (const char* empty : {"{}", "[]", R"({"meta":null})"}) {
        auto state = json::deserialize<vellix_as_code::RawState>(empty);
        ASSERT_TRUE(state) << state.error().message();
        // A default-built state is the yardstick, so a new member whose absent value differs from
        // its default would fail here.
        EXPECT_EQ(*state, vellix_as_code::RawState{}) << empty;
    }

    // Key "b" comes twice, so three entries leave two keys. The timestamp is the largest u64,
    // which a signed or floating-point member could not hold exactly.
    auto state = json::deserialize<vellix_as_code::RawState>(R"({
        "resourceIdToResourcePointers": {"b": [1, {"z": 2, "a": null}], "a": "x", "b": true},
        "resourceIdToPointerMappings": {},
        "meta": {"workspaceId": "ws", "lastAppliedAtMs": 18446744073709551615}
    })");
    ASSERT_TRUE(state) << state.error().message();
    const vellix_as_code::PointerMap& pointers = state->resource_id_to_resource_pointers;
    EXPECT_EQ(pointers.size(), 2u);
    // find gives the entry's place, which compact turns into JSON text; value() throws if the key
    // is missing.
    EXPECT_EQ(pointers.compact(pointers.find("b").value()), "true") << "the later value wins";
    EXPECT_EQ(pointers.compact(pointers.find("a").value()), R"("x")");
    ASSERT_TRUE(state->meta);
    EXPECT_EQ(state->meta->workspace_id, "ws");
    EXPECT_EQ(state->meta->last_applied_at_ms, 18446744073709551615u);
    EXPECT_FALSE(state->meta->last_script);
    EXPECT_TRUE(state->meta->created_record_counts.empty());

    // In the array form, two elements fill workspaceId and lastAppliedAtMs and the other two
    // members take defaults; one element is refused below.
    auto short_meta = json::deserialize<vellix_as_code::RawState>(R"({"meta":["ws",5]})");
    ASSERT_TRUE(short_meta) << short_meta.error().message();
    EXPECT_EQ(short_meta->meta->last_applied_at_ms, 5u);

    // Columns point at the last character read when the error is found: 28 is the brace closing
    // meta, 35 the end of null. createdRecordCounts may be absent but not null.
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
