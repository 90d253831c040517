// Sync task records: statistics with their two writers, status tasks and
// their output form, saved state, dry run and the request bodies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/syncs.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::expect_messages;
using test::RecordCase;

// SyncTaskStats with the seven counters; `failures` and `durations` (left
// out when empty) can be replaced, `extra` entries come first.
std::string stats(const std::string& extra = "", const std::string& failures = "0",
                  const std::string& durations = "[]") {
    // The arguments are spliced in as raw JSON text, so a test can pass values of the wrong type,
    // such as `null` or `2.5`. `extra` must end with its own comma, because the next key follows
    // it directly.
    return "{" + extra + R"("consecutiveFailureCount":)" + failures +
           (durations.empty() ? "" : R"(,"recentRunDurationsMs":)" + durations) +
           R"(,"totalUpsertsProcessed":0,"totalDeletesProcessed":0,"cycleUpsertsProcessed":0,)"
           R"("cycleDeletesProcessed":0,"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0})";
}

// The minimal stats written directly: all sixteen keys in declaration order.
const std::string kStatsWritten =
    R"({"lastExecutionStartedAt":null,"lastSucceededAt":null,"lastCompletedAt":null,"lastFailedAt":null,)"
    R"("failingSince":null,"consecutiveFailureCount":0,"lastFailureErrorMessage":null,)"
    R"("lastSystemErrorMessage":null,"recentRunDurationsMs":[],"cycleStartedAt":null,)"
    R"("totalUpsertsProcessed":0,"totalDeletesProcessed":0,"cycleUpsertsProcessed":0,)"
    R"("cycleDeletesProcessed":0,"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0})";

// The same record as an array, matched by position in declaration order: index 5 is the failure
// count, index 8 the durations, and the last six zeros are the remaining counters.
const std::string kStatsArray = "[null,null,null,null,null,0,null,null,[],null,0,0,0,0,0,0]";

TEST(SyncTaskStats, ReadAndWrittenDirectly) {
    // Unknown fields are skipped and the array form is accepted. Times and durations are floating
    // point, so 1700000000000 is written as 1700000000000.0 and 250 as 250.0, while the counter
    // holds the largest 64-bit unsigned value without loss. An empty error message stays `""` and
    // does not become null.
    const RecordCase cases[] = {
        {stats(), kStatsWritten},
        {stats(R"("future":{"a":[1]},)"), kStatsWritten},
        {kStatsArray, kStatsWritten},
        {stats(R"("lastSucceededAt":1700000000000,"lastFailureErrorMessage":"","lastSystemErrorMessage":null,)",
               "18446744073709551615", "[250,1.5]"),
         R"({"lastExecutionStartedAt":null,"lastSucceededAt":1700000000000.0,"lastCompletedAt":null,)"
         R"("lastFailedAt":null,"failingSince":null,"consecutiveFailureCount":18446744073709551615,)"
         R"("lastFailureErrorMessage":"","lastSystemErrorMessage":null,"recentRunDurationsMs":[250.0,1.5],)"
         R"("cycleStartedAt":null,"totalUpsertsProcessed":0,"totalDeletesProcessed":0,"cycleUpsertsProcessed":0,)"
         R"("cycleDeletesProcessed":0,"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0})"},
    };
    expect_cases<SyncTaskStats>(cases);
}

// The mean is taken over the numbers as read, whatever form they came in; a list of many small
// items is kept in blocks, so the walk crosses their edges.
TEST(SyncTaskStats, MeanRunDurationIsTakenOverEveryDurationAsRead) {
    std::string many = "[";
    // The numbers 0 to 99 sum to 4950, which gives the mean of 49.5 expected below. The comma goes
    // before each item but the first.
    for (int i = 0; i < 100; ++i) many += (i > 0 ? "," : "") + std::to_string(i);
    many += "]";
    const struct {
        std::string durations;
        // An empty list has no mean, which is kept apart from a mean of zero. The mixed spellings
        // add up to 1500 - 0 + 0.5 + 0.25 = 1500.75, and a quarter of that is 375.1875. The long
        // integer is first rounded to the nearest double, 123456789012345680, and adding 2 does
        // not change it, so the mean is half of that.
        std::optional<double> mean;
    } cases[] = {
        {"[]", std::nullopt},
        {"[250]", 250.0},
        {"[1,2]", 1.5},
        {"[1.5e3,-0.0,5E-1,0.25]", 375.1875},
        {"[123456789012345678,2]", 61728394506172840.0},
        {many, 49.5},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters so the hundred-item list does not flood a failure message.
        SCOPED_TRACE(c.durations.substr(0, 60));
        auto read = json::deserialize<SyncTaskStats>(stats("", "0", c.durations));
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->mean_run_duration_ms(), c.mean);
    }
}

TEST(SyncTaskStats, Errors) {
    // A missing list and a null one give different errors. Counters take no floating point, not
    // even the whole number 2.0, and -1 is an integer of the right kind with a bad value, hence
    // the other wording. A repeated key fails even when its first value was null. An array one
    // item short reports 15, the position it could not fill.
    const RecordCase cases[] = {
        {stats("", "0", ""), "error: missing field `recentRunDurationsMs`"},
        {stats("", "0", "null"), "error: invalid type: null, expected a sequence"},
        {stats("", "0", "[1200,null]"), "error: invalid type: null, expected f64"},
        {stats("", "-1"), "error: invalid value: integer `-1`, expected u64"},
        {stats("", "2.5"), "error: invalid type: floating point `2.5`, expected u64"},
        {stats("", "2.0"), "error: invalid type: floating point `2.0`, expected u64"},
        {stats("", "null"), "error: invalid type: null, expected u64"},
        {stats(R"("cycleStartedAt":null,"cycleStartedAt":1,)"), "error: duplicate field `cycleStartedAt`"},
        {"[null,null,null,null,null,0,null,null,[],null,0,0,0,0,0]",
         "error: invalid length 15, expected struct SyncTaskStats with 16 elements"},
        {"[]", "error: invalid length 0, expected struct SyncTaskStats with 16 elements"},
    };
    expect_messages<SyncTaskStats>(cases);
}

TEST(SyncTaskStats, JsonValueFormIsInKeyOrder) {
    auto s = json::deserialize<SyncTaskStats>(stats()).value();
    // Going through a JSON value sorts the keys by name, unlike direct writing, which keeps
    // declaration order. Code that compares or prints the two forms must not treat them as the
    // same text.
    std::string out = json::write_value(json::to_json_value(s).value(), json::Layout::Compact);
    EXPECT_EQ(out, R"({"consecutiveEmptyResponseCount":0,"consecutiveFailureCount":0,"consecutiveHasMoreCount":0,)"
                   R"("cycleDeletesProcessed":0,"cycleStartedAt":null,"cycleUpsertsProcessed":0,"failingSince":null,)"
                   R"("lastCompletedAt":null,"lastExecutionStartedAt":null,"lastFailedAt":null,)"
                   R"("lastFailureErrorMessage":null,"lastSucceededAt":null,"lastSystemErrorMessage":null,)"
                   R"("recentRunDurationsMs":[],"totalDeletesProcessed":0,"totalUpsertsProcessed":0})");
}

// A sync status reply with one task holding every required key; `extra`
// entries come first.
std::string reply(const std::string& extra = "", const std::string& schedule = R"({"type":"continuous"})",
                  const std::string& checks = "[]") {
    // `extra` comes before the required keys, so a wrongly typed `executing` placed there is
    // reported for its type before the reader reaches the second `executing`. Like in `stats`, it
    // needs a trailing comma.
    return R"({"syncTasks":[{)" + extra + R"("capabilityKey":"k","status":"healthy","executing":false,)" +
           R"("checks":)" + checks + R"(,"disabled":false,"schedule":)" + schedule + R"(,"stats":)" + stats() + "}]}";
}

// What `workers sync status --json` prints for a reply, or the reader's error.
std::string status_output(const std::string& body) {
    auto read = json::deserialize<GetSyncStatusResponse>(body);
    // Errors inside a task must already surface in this first read, since it is the only place
    // that turns them into text; the loop below takes each item's value without a check.
    if (!read) return test::without_position("error: " + read.error().message());
    std::vector<SyncTaskStatusOutput> out;
    for (std::size_t i = 0; i < read->sync_tasks.size(); ++i) out.push_back(to_output(read->sync_tasks.at(i).value()));
    return json::serialize(out).value();
}

TEST(SyncTaskStatus, OutputForm) {
    auto output = [](const std::string& tag, const std::string& id, const std::string& times = "null",
                     const std::string& checks = "[]", const std::string& schedule = R"({"type":"continuous"})") {
        // `times` fills both `lastHealthyAt` and `nextRunAt`, so a case sets the two together. The
        // id entry is passed as a whole pair because its key depends on the tag.
        return R"([{"_tag":")" + tag + R"(","capabilityKey":"k","status":"healthy","executing":false,"checks":)" +
               checks + R"(,"lastHealthyAt":)" + times + R"(,"erroringSince":null,"disabled":false,"schedule":)" +
               schedule + R"(,"stats":)" + kStatsWritten + R"(,"nextRunAt":)" + times + "," + id + "}]";
    };
    struct Case {
        std::string reply, output;
    };
    // Without `capabilityType` a task counts as `sync`. Only the id belonging to the tag is
    // printed, so the first kind drops `aiConnectorId` and the other drops `collectionId`; an
    // absent id is written as null. The type may also come as an object with one null entry,
    // `{"ai_connector":null}`. A null schedule passes through, and a check without `error` gains a
    // null one.
    const Case cases[] = {
        {reply(), output("sync", R"("collectionId":null)")},
        {reply(R"("collectionId":"c","aiConnectorId":"a",)"), output("sync", R"("collectionId":"c")")},
        {reply(R"("capabilityType":"ai_connector","collectionId":"c",)"),
         output("ai_connector", R"("aiConnectorId":null)")},
        {reply(R"("capabilityType":{"ai_connector":null},"aiConnectorId":"a",)"),
         output("ai_connector", R"("aiConnectorId":"a")")},
        {reply(R"("lastHealthyAt":1700,"nextRunAt":1700,"erroringSince":null,)"),
         output("sync", R"("collectionId":null)", "1700.0")},
        {reply("", "null"), output("sync", R"("collectionId":null)", "null", "[]", "null")},
        {reply(R"("x":0,)", R"({"type":"continuous"})", R"([{"slug":"s","status":"error","description":"d"}])"),
         output("sync", R"("collectionId":null)", "null",
                R"([{"slug":"s","status":"error","description":"d","error":null}])")},
        {R"({"syncTasks":[]})", "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_output(c.reply), c.output) << c.reply;
}

TEST(SyncTaskStatus, Errors) {
    struct Case {
        std::string reply, error;
    };
    // Leaving out `capabilityType` is fine, but an explicit null is not. `schedule` is the
    // reverse: null is accepted, absence is an error. Booleans are not converted from 0 or from
    // the string `true`.
    const Case cases[] = {
        {reply(R"("capabilityType":null,)"), "error: expected value"},
        {reply(R"("capabilityType":"webhook",)"),
         "error: unknown variant `webhook`, expected `sync` or `ai_connector`"},
        {R"({"syncTasks":[{"capabilityKey":"k","status":"s","executing":false,"checks":[],"disabled":false,"stats":)" +
             stats() + "}]}",
         "error: missing field `schedule`"},
        {reply(R"("executing":0,)"), "error: invalid type: integer `0`, expected a boolean"},
        {reply(R"("executing":"true",)"), "error: invalid type: string \"true\", expected a boolean"},
        {reply(R"("nextRunAt":1,"nextRunAt":2,)"), "error: duplicate field `nextRunAt`"},
        {"{}", "error: missing field `syncTasks`"},
        {R"({"syncTasks":null})", "error: invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_output(c.reply), c.error) << c.reply;

    // The first eleven of thirteen positions. With the stats and `nextRunAt` appended the array is
    // complete; without the last one it stops at 12.
    const std::string head = R"(["k","sync","s",true,[],null,null,null,null,false,null,)";
    // The number in a length error is the first position that could not be filled, not the item
    // count. `["k"]` therefore gives 2: `capabilityType` at index 1 falls back to its default, and
    // `status` at index 2 has none.
    const RecordCase arrays[] = {
        {head + kStatsArray + ",null]",
         R"({"capabilityKey":"k","capabilityType":"sync","status":"s","executing":true,"checks":[],)"
         R"("lastHealthyAt":null,"erroringSince":null,"collectionId":null,"aiConnectorId":null,"disabled":false,)"
         R"("schedule":null,"stats":)" +
             kStatsWritten + R"(,"nextRunAt":null})"},
        {head + kStatsArray + "]", "error: invalid length 12, expected struct SyncTaskStatus with 13 elements"},
        {R"(["k"])", "error: invalid length 2, expected struct SyncTaskStatus with 13 elements"},
    };
    expect_messages<SyncTaskStatus>(arrays);
}

TEST(SyncStateGetTask, JsonValueForm) {
    auto read = json::deserialize<SyncStateGetResponse>(
        R"({"tasks":[{"key":"k","state":{"b":1,"a":2},"initializedAt":1700000000000,"stats":)" + stats() + "}]}");
    ASSERT_TRUE(read.ok()) << read.error().message();
    // Keys are sorted at each level here, so the stored state `{"b":1,"a":2}` comes out as
    // `{"a":2,"b":1}` along with the record's own fields.
    std::string out = json::write_value(json::to_json_value(read->tasks.at(0).value()).value(), json::Layout::Compact);
    // Searching backwards from position 0 can match only there, so this is a prefix test. It stops
    // at the first stats key, as the order of the rest is covered by the stats test above.
    EXPECT_EQ(
        out.rfind(R"({"initializedAt":1700000000000.0,"key":"k","state":{"a":2,"b":1},"stats":{"consecutiveEmpty)", 0),
        0u)
        << out;

    // `state` may hold null but must be present, so a task with an empty state can be told from a
    // malformed reply. `initializedAt` must be a number; the string `"1"` is refused. Written
    // directly, the fields keep the order `key`, `state`, `initializedAt`, `stats`.
    const RecordCase cases[] = {
        {R"({"key":"k","state":null,"initializedAt":1,"stats":)" + stats() + "}",
         R"({"key":"k","state":null,"initializedAt":1.0,"stats":)" + kStatsWritten + "}"},
        {R"({"key":"k","initializedAt":1,"stats":)" + stats() + "}", "error: missing field `state`"},
        {R"({"key":"k","state":1,"initializedAt":"1","stats":)" + stats() + "}",
         "error: invalid type: string \"1\", expected f64"},
        {R"({"key":"k","state":1,"stats":)" + stats() + "}", "error: missing field `initializedAt`"},
    };
    expect_messages<SyncStateGetTask>(cases);
    EXPECT_EQ(test::without_position(test::reread<SyncStateGetResponse>(R"({"tasks":null})")),
              "error: invalid type: null, expected a sequence");
}

TEST(SyncAcknowledgements, SuccessIsRequiredWhateverItsValue) {
    // `false` is read and written back like any other value: the reader does not turn an
    // unsuccessful reply into an error, so callers have to look at the flag themselves. Both
    // acknowledgement types share these cases.
    const RecordCase cases[] = {
        {R"({"success":false})", R"({"success":false})"},
        {"{}", "error: missing field `success`"},
        {R"({"success":null})", "error: invalid type: null, expected a boolean"},
    };
    expect_messages<SyncStateResetResponse>(cases);
    expect_messages<SyncForceRunResponse>(cases);
}

TEST(SyncDryRun, Reply) {
    // `collectionId` may be absent on input but is written out as null, so three array items
    // suffice. With two, the list at index 2 is missing and the error says length 2. `nextContext`
    // must be present even when null, and its keys come out sorted. The last case lacks `done` as
    // well, yet the duplicate is reported, because it is met while reading and missing fields are
    // only noticed at the end of the object.
    const RecordCase cases[] = {
        {R"({"result":{"done":true,"nextContext":null,"objects":[]}})",
         R"({"result":{"done":true,"nextContext":null,"objects":[],"collectionId":null}})"},
        {R"({"result":{"done":true,"nextContext":null,"objects":[],"collectionId":null}})",
         R"({"result":{"done":true,"nextContext":null,"objects":[],"collectionId":null}})"},
        {R"({"result":[true,null,[]]})",
         R"({"result":{"done":true,"nextContext":null,"objects":[],"collectionId":null}})"},
        {R"({"result":{"done":false,"nextContext":{"z":1,"a":2},"objects":[["o",null]],"collectionId":"c"}})",
         R"({"result":{"done":false,"nextContext":{"a":2,"z":1},"objects":[{"key":"o","properties":null}],)"
         R"("collectionId":"c"}})"},
        {R"({"result":[true,null]})", "error: invalid length 2, expected struct SyncDryRunResponse with 4 elements"},
        {R"({"result":{"done":true,"objects":[]}})", "error: missing field `nextContext`"},
        {R"({"done":true,"nextContext":null,"objects":[]})", "error: missing field `result`"},
        {R"({"result":{"done":true,"nextContext":null,"objects":null}})",
         "error: invalid type: null, expected a sequence"},
        {R"({"result":{"done":true,"nextContext":null,"objects":[{"key":"o"}]}})", "error: missing field `properties`"},
        {R"({"result":{"collectionId":null,"collectionId":"c"}})", "error: duplicate field `collectionId`"},
    };
    expect_messages<SyncDryRunResponseWrapper>(cases);

    auto read = json::deserialize<SyncDryRunResponseWrapper>(
        R"({"result":{"done":false,"nextContext":[1],"objects":[{"key":"o","properties":{"p":1}}]}})");
    ASSERT_TRUE(read.ok());
    // Only the inner record is printed, without the `result` wrapper. Arbitrary JSON inside it,
    // such as the context and the properties, has to follow the surrounding indentation.
    EXPECT_EQ(json::serialize(read->result, json::Layout::Pretty).value(),
              "{\n  \"done\": false,\n  \"nextContext\": [\n    1\n  ],\n  \"objects\": [\n    {\n"
              "      \"key\": \"o\",\n      \"properties\": {\n        \"p\": 1\n      }\n    }\n  ],\n"
              "  \"collectionId\": null\n}");
}

TEST(SyncRequests, Bodies) {
    EXPECT_EQ(json::serialize(CapabilityKeyRequest{"w", "k"}).value(), R"({"workerId":"w","capabilityKey":"k"})");
    // A context of null is sent as an explicit `"context":null`, not left out of the body.
    EXPECT_EQ(json::serialize(SyncDryRunRequest{"w", "k", nullptr, false}).value(),
              R"({"workerId":"w","capabilityKey":"k","context":null,"stream":false})");
    // The context is held as a parsed value, so its keys are sent sorted, `a` before `cursor`,
    // while the request's own fields keep declaration order.
    SyncDryRunRequest with_context{"w", "k", json::parse_value(R"({"cursor":"x","a":1})").value(), false};
    EXPECT_EQ(json::serialize(with_context).value(),
              R"({"workerId":"w","capabilityKey":"k","context":{"a":1,"cursor":"x"},"stream":false})");
}

}  // namespace
}  // namespace vlx
