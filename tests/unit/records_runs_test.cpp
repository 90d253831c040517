// The run records.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "records/runs.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;
using test::expect_cases;

// Pins the run records: how a run, a page of runs and a log reply are read and written back, how a
// run's result yields a limit message, and what the request bodies look like. The text here holds
// the required members of a run and is left without its closing brace, so that each case can
// append members and close it. It is 68 characters long, which the column numbers of the cases
// built on it depend on.
const std::string kRun = R"({"workerId":"w","spaceId":"s","runId":"r","name":"n","startedAt":"t")";

// An exit code must fit a signed 64-bit integer. The value 18446744073709551615 begins at column
// 81 and is refused at its last digit, column 100; `1.5` is refused at column 83. The `result`
// member accepts other JSON and is written with sorted keys, and the last of its repeated keys
// wins, so `b` comes out as 2.
TEST(RunRecords, RunPresenceOnReadingAndWriting) {
    const std::string bare =
        R"({"workerId":"w","spaceId":"s","runId":"r","name":"n","exitCode":null,"startedAt":"t","endedAt":null})";
    expect_cases<vlx::Run>({
        // Absent exitCode and endedAt come out as null; absent actorName and result stay out.
        {kRun + R"(,"exitCode":null})", bare},
        {kRun + R"(,"result":null})", bare},
        {kRun + R"(,"exitCode":-1,"actorName":"a","endedAt":"e","result":{"b":1,"a":[true],"b":2}})",
         R"({"workerId":"w","spaceId":"s","runId":"r","name":"n","actorName":"a","exitCode":-1,"startedAt":"t",)"
         R"("endedAt":"e","result":{"a":[true],"b":2}})"},
        {kRun + R"(,"exitCode":18446744073709551615})",
         "error: invalid value: integer `18446744073709551615`, expected i64 at line 1 column 100"},
        {kRun + R"(,"exitCode":1.5})", "error: invalid type: floating point `1.5`, expected i64 at line 1 column 83"},
        {R"({"workerId":"w","spaceId":"s","runId":"r","name":"n"})",
         "error: missing field `startedAt` at line 1 column 53"},
        // Array form: the ninth element (result) may be left out, the eighth may not.
        {R"(["w","s","r","n",null,null,"t",null])", bare},
        {R"(["w","s","r","n",null,null,"t"])",
         "error: invalid length 7, expected struct Run with 9 elements at line 1 column 31"},
    });
    // An absent or null `nextCursor` is dropped on writing, and the array form may leave it off.
    // `runs` has no default: null is refused, as is an empty array.
    expect_cases<ListRunsResponse>({
        {R"({"runs":[],"nextCursor":null})", R"({"runs":[]})"},
        {R"([[],"c"])", R"({"runs":[],"nextCursor":"c"})"},
        {"[[]]", R"({"runs":[]})"},
        {"[]", "error: invalid length 0, expected struct ListRunsResponse with 2 elements at line 1 column 2"},
        {R"({"runs":null})", "error: invalid type: null, expected a sequence at line 1 column 12"},
    });
    expect_cases<GetRunLogsResponse>({
        {"{}", "error: missing field `logs` at line 1 column 2"},
        {R"({"logs":""})", R"({"logs":""})"},
    });
}

// A message comes back only when the result is an object whose `type` is one of five exact,
// case-sensitive names and whose `message` is a string. Any other shape gives no message rather
// than an error.
TEST(RunRecords, LimitErrorMessage) {
    struct Case {
        const char* result;  // nullptr: no result
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {nullptr, std::nullopt},
        {R"({"type":"timeout_error","message":"Ran too long"})", "Ran too long"},
        {R"({"type":"rate_limit_error","message":"slow down"})", "slow down"},
        {R"({"type":"credit_limit_error","message":"m"})", "m"},
        {R"({"type":"output_limit_error","message":"m"})", "m"},
        {R"({"type":"workspace_brake_enabled_error","message":"m"})", "m"},
        {R"({"type":"Timeout_error","message":"m"})", std::nullopt},
        {R"({"type":"other_error","message":"m"})", std::nullopt},
        {R"({"type":"timeout_error","message":5})", std::nullopt},
        {R"({"type":"timeout_error"})", std::nullopt},
        {R"({"message":"m"})", std::nullopt},
        {R"(["timeout_error"])", std::nullopt},
        {R"("timeout_error")", std::nullopt},
        {R"({"type":["timeout_error"],"message":"m"})", std::nullopt},
        {R"({"type":"timeout_error","message":null})", std::nullopt},
        {R"({"type":"timeout_error","message":"m","more":{"type":"other_error"}})", "m"},
        // Of repeated keys the last stands.
        {R"({"type":"other_error","type":"timeout_error","message":"a","message":"b"})", "b"},
        {R"({"type":"timeout_error","type":"other_error","message":"m"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result ? c.result : "no result");
        // A fresh run for each case keeps one case's result from reaching the next; without a
        // result text the member stays unset.
        vlx::Run run;
        // Parsing has already reduced repeated keys to one value before the run looks at them.
        if (c.result) run.result = json::RawValue(json::parse_value(c.result).value());
        EXPECT_EQ(run.limit_error_message(), c.message);
    }
}

// Without a cursor the key is left out, not sent as null; `pageSize` is written as a number.
TEST(RunRecords, RequestBodies) {
    EXPECT_EQ(body(ListRunsRequest{"w", 100, std::nullopt}), R"({"workerId":"w","pageSize":100})");
    EXPECT_EQ(body(ListRunsRequest{"w", 5, "cur"}), R"({"workerId":"w","pageSize":5,"cursor":"cur"})");
    EXPECT_EQ(body(GetRunLogsRequest{"w", "r"}), R"({"workerId":"w","runId":"r"})");
}

}  // namespace
}  // namespace vlx
