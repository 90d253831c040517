// The workflow records: the capability summary and the trigger result.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/raw_value.h"
#include "json/writer.h"
#include "records/workflows.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Pins the workflow capability summary and the trigger result, from reading to writing. The
// summary's `disabled` flag is read but not written among its own keys, so the text cases cannot
// show it and it is checked on the record itself. A caller that needs the flag writes it under a
// key of its own and then embeds the summary's keys in the same object. Error texts carry no
// position.
TEST(WorkflowCapabilitySummary, DefaultsAndWriting) {
    // `disabled` comes first in the array form and has a default, so `[]` passes over it and fails
    // at `name` with length 1. A missing flag is accepted but null is not. For the schema and the
    // connections, null reads as absent and the key is dropped, while an empty `{}` or `[]` is a
    // value and is kept.
    const RecordCase cases[] = {
        {R"({"name":"n","description":"","triggerTypes":["manual"]})",
         R"({"name":"n","description":"","triggerTypes":["manual"]})"},
        {R"({"disabled":true,"name":"n","description":"d","triggerTypes":[],"manualInputSchema":null,"connections":null})",
         R"({"name":"n","description":"d","triggerTypes":[]})"},
        {R"({"name":"n","description":"d","triggerTypes":[],"manualInputSchema":{},"connections":[]})",
         R"({"name":"n","description":"d","triggerTypes":[],"manualInputSchema":{},"connections":[]})"},
        {R"({"name":"n","description":"d","triggerTypes":[],"connections":[{"b":1,"a":2},"x"]})",
         R"({"name":"n","description":"d","triggerTypes":[],"connections":[{"a":2,"b":1},"x"]})"},
        {R"([true,"n","d",["cron"]])", R"({"name":"n","description":"d","triggerTypes":["cron"]})"},
        {"[]", "error: invalid length 1, expected struct WorkflowCapabilitySummary with 6 elements"},
        {R"([false,"n"])", "error: invalid length 2, expected struct WorkflowCapabilitySummary with 6 elements"},
        {R"({"disabled":null,"name":"n","description":"d","triggerTypes":[]})",
         "error: invalid type: null, expected a boolean"},
        {R"({"description":"d"})", "error: missing field `name`"},
        {R"({"name":"n","description":"d","triggerTypes":[],"connections":{}})",
         "error: invalid type: map, expected a sequence"},
        {R"({"name":"n","description":"d","triggerTypes":[1]})", "error: invalid type: integer `1`, expected a string"},
        {R"({"name":"n","name":"m"})", "error: duplicate field `name`"},
    };
    expect_messages<WorkflowCapabilitySummary>(cases);

    // The flag is read from the first array element, and the schema, left off the end, stays
    // unset.
    auto paused = json::deserialize<WorkflowCapabilitySummary>(R"([true,"n","d",[]])");
    // The assertion stops the test here on a failed read, before the record is accessed.
    ASSERT_TRUE(paused.ok());
    EXPECT_TRUE(paused->disabled);
    EXPECT_FALSE(paused->manual_input_schema.has_value());
    // An empty schema object still counts as present, and the flag falls back to false when its
    // key is missing.
    auto schema = json::deserialize<WorkflowCapabilitySummary>(
        R"({"name":"n","description":"d","triggerTypes":[],"manualInputSchema":{}})");
    ASSERT_TRUE(schema.ok());
    EXPECT_FALSE(schema->disabled);
    EXPECT_TRUE(schema->manual_input_schema.has_value());
}

TEST(CapabilityRecords, WorkflowSummaryEmbeddedAfterTheCallersKeys) {
    // `apps workflows list` writes `key` and `paused`, then the summary's keys.
    WorkflowCapabilitySummary summary{true, "N", "", {}, json::RawValue(nlohmann::json::object()), std::nullopt};
    // The writer puts its output into this string, so the string is declared first and outlives
    // it.
    std::string out;
    json::Writer w(json::Layout::Pretty, out);
    w.begin_object();
    w.key("key");
    w.string("wf");
    w.key("paused");
    // The flag reaches the output only through this line, since the summary leaves it out.
    w.boolean(summary.disabled);
    // `write_fields` writes the keys without braces, so it must run between `begin_object` and
    // `end_object`. The summary's keys then follow `paused` at the same level, and the unset
    // connections add none.
    ASSERT_TRUE(json::write_fields(w, summary));
    w.end_object();
    EXPECT_EQ(out, "{\n"
                   "  \"key\": \"wf\",\n"
                   "  \"paused\": true,\n"
                   "  \"name\": \"N\",\n"
                   "  \"description\": \"\",\n"
                   "  \"triggerTypes\": [],\n"
                   "  \"manualInputSchema\": {}\n"
                   "}");
}

// Unknown object keys are ignored, but a surplus array element is an error: `["s","r","x"]` fails
// with length 3. Both members are required and `status` is checked first, so `{}` names it alone.
TEST(TriggerResult, ReadFromTheRunAnswer) {
    const test::RecordCase cases[] = {
        {R"({"runId":"r","status":"running"})", R"({"status":"running","runId":"r"})"},
        {R"({"status":"s","runId":"r","extra":[1,{"x":2}]})", R"({"status":"s","runId":"r"})"},
        {R"(["s","r"])", R"({"status":"s","runId":"r"})"},
        {R"({"status":"s","runId":1})", "error: invalid type: integer `1`, expected a string"},
        {R"({"status":null,"runId":"r"})", "error: invalid type: null, expected a string"},
        {R"({"runId":"r"})", "error: missing field `status`"},
        {R"({})", "error: missing field `status`"},
        {R"({"status":"s"})", "error: missing field `runId`"},
        {R"(["s"])", "error: invalid length 1, expected struct TriggerResult with 2 elements"},
        {R"(["s","r","x"])", "error: invalid length 3, expected fewer elements in array"},
        {R"("r")", "error: invalid type: string \"r\", expected struct TriggerResult"},
    };
    test::expect_value_cases<TriggerResult>(cases);
}

}  // namespace
}  // namespace vlx
