// App and workflow records: workflow runs and the workflow capability
// summary (presence rules, array forms with defaulted fields in the middle,
// what the writers leave out) and the app deploy replies.
#include <gtest/gtest.h>

#include "records/apps.h"
#include "records/workflow_runs.h"
#include "records/workflows.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Checks how workflow and app records are read from JSON and written back. Each case pairs an
// input with either the exact text written for it or the "error: " message, and `expect_messages`
// runs a table of them for one record type. The run cases share `kRunBase` as their required
// fields, with `run()` adding others and `kRunWritten` as the usual result. The capability summary
// is also read directly, because its `disabled` flag does not show in the written text.
const std::string kRunBase = R"("runId":"r","latestAttemptRunId":"a2","workflowKey":"wf","status":"running",)"
                             R"("startedAt":"t0","attemptNumber":2)";

// The extra text goes right before the base fields, so it must end with a comma. A field repeated
// from the base is therefore met first in `extra`: a bad `attemptNumber` there is reported for its
// value, and a good `runId` there makes the later one the duplicate.
std::string run(const std::string& extra = "") { return "{" + extra + kRunBase + "}"; }

// The shortest written run: endedAt null, the other absent fields left out.
const std::string kRunWritten = R"({"runId":"r","latestAttemptRunId":"a2","workflowKey":"wf","status":"running",)"
                                R"("startedAt":"t0","endedAt":null,"attemptNumber":2})";

// Optional fields given as null count as absent, and names are matched by case, so "RunId" is
// skipped like any unknown field. Written fields follow the record's own order whatever the input
// order was, and the free-form input request comes back with its keys sorted, also in nested
// objects.
TEST(WorkflowRun, PresenceAndWriting) {
    // The array form takes the fields in written order and may stop after `attemptNumber`, the
    // tenth of twelve. A missing optional element in the middle is filled in and still counted:
    // `["r"]` gets a default for `attemptRunId`, then fails on `latestAttemptRunId` with length 2.
    // With nine elements the failure is at `attemptNumber`, and a thirteenth element is reported
    // as trailing characters.
    const RecordCase cases[] = {
        {run(), kRunWritten},
        {run(R"("attemptRunId":null,"triggerType":null,"actorName":null,"endedAt":null,)"
             R"("workflowInputRequest":null,"workflowWaitUntil":null,"RunId":"x","more":{"a":[1]},)"),
         kRunWritten},
        {run(R"("attemptRunId":"a1","triggerType":"manual","actorName":"Ann","endedAt":"t1",)"
             R"("workflowInputRequest":{"stepKey":"s","name":"n","b":{"z":1,"y":2}},"workflowWaitUntil":"t2",)"),
         R"({"runId":"r","attemptRunId":"a1","latestAttemptRunId":"a2","workflowKey":"wf","status":"running",)"
         R"("triggerType":"manual","actorName":"Ann","startedAt":"t0","endedAt":"t1","attemptNumber":2,)"
         R"("workflowInputRequest":{"b":{"y":2,"z":1},"name":"n","stepKey":"s"},"workflowWaitUntil":"t2"})"},
        {run(R"("workflowInputRequest":"text",)"),
         R"({"runId":"r","latestAttemptRunId":"a2","workflowKey":"wf","status":"running","startedAt":"t0",)"
         R"("endedAt":null,"attemptNumber":2,"workflowInputRequest":"text"})"},
        {R"(["r",null,"a2","wf","running",null,null,"t0",null,2])", kRunWritten},
        {R"(["r",null,"a2","wf","running",null,null,"t0",null,2,null,null])", kRunWritten},
        {R"(["r",null,"a2","wf","running",null,null,"t0",null])",
         "error: invalid length 9, expected struct WorkflowRun with 12 elements"},
        {R"(["r"])", "error: invalid length 2, expected struct WorkflowRun with 12 elements"},
        {R"(["r",null,"a2","wf","running",null,null,"t0",null,2,null,null,1])", "error: trailing characters"},
        {R"({"runId":"r","latestAttemptRunId":"a","workflowKey":"w","status":"s","attemptNumber":1})",
         "error: missing field `startedAt`"},
        {R"({"latestAttemptRunId":"a","workflowKey":"w","startedAt":"t","attemptNumber":1})",
         "error: missing field `runId`"},
        {run(R"("runId":"x",)"), "error: duplicate field `runId`"},
        {R"({"runId":"r","status":null})", "error: invalid type: null, expected a string"},
        {run(R"("attemptNumber":-1,)"), "error: invalid value: integer `-1`, expected u64"},
        {run(R"("attemptNumber":1.5,)"), "error: invalid type: floating point `1.5`, expected u64"},
    };
    // A bad value is reported as soon as it is met, before missing fields are looked for: the
    // object with a null `status` also lacks other fields, yet the message is about the null. When
    // several fields are missing, the first in record order is named.
    expect_messages<WorkflowRun>(cases);
}

TEST(WorkflowRun, Replies) {
    // In the array form the single element must itself be a run, so `["x"]` fails on the string
    // and not on the reply. A second document after a complete reply is refused.
    const RecordCase get[] = {
        {R"({"run":)" + run() + "}", R"({"run":)" + kRunWritten + "}"},
        {R"(["x"])", "error: invalid type: string \"x\", expected struct WorkflowRun"},
        {"[]", "error: invalid length 0, expected struct GetWorkflowRunResponse with 1 element"},
        {R"({"run":)" + run() + "} {}", "error: trailing characters"},
    };
    expect_messages<GetWorkflowRunResponse>(get);

    // `alreadyFinished` has no default and takes only a JSON boolean, not the string "true". It is
    // written after the run even when it was read first.
    const RecordCase cancel[] = {
        {R"({"alreadyFinished":true,"run":)" + run() + "}",
         R"({"run":)" + kRunWritten + R"(,"alreadyFinished":true})"},
        {R"({"run":)" + run() + "}", "error: missing field `alreadyFinished`"},
        {R"({"run":)" + run() + R"(,"alreadyFinished":"true"})",
         "error: invalid type: string \"true\", expected a boolean"},
    };
    expect_messages<CancelWorkflowRunResponse>(cancel);

    // A null cursor is dropped on writing, and the array form may leave the cursor out, but `runs`
    // must be a list: null does not stand for an empty one.
    const RecordCase list[] = {
        {R"({"runs":[]})", R"({"runs":[]})"},
        {R"({"runs":[],"nextCursor":null})", R"({"runs":[]})"},
        {R"({"runs":[)" + run() + R"(],"nextCursor":"c"})", R"({"runs":[)" + kRunWritten + R"(],"nextCursor":"c"})"},
        {"[[]]", R"({"runs":[]})"},
        {R"({"runs":null})", "error: invalid type: null, expected a sequence"},
    };
    expect_messages<ListWorkflowRunsResponse>(list);
}

TEST(WorkflowRun, AttemptsAndLogs) {
    // An attempt read from an object may lack `endedAt`, which is then written as null. The array
    // form is stricter and needs all five elements, so four are refused although the missing one
    // is `endedAt`.
    const RecordCase attempts[] = {
        {R"({"runId":"r","attempts":[{"attemptRunId":"a","attemptNumber":1,"status":"error","startedAt":"t"}]})",
         R"({"runId":"r","attempts":[{"attemptRunId":"a","attemptNumber":1,"status":"error","startedAt":"t",)"
         R"("endedAt":null}]})"},
        {R"(["r",[["a",1,"success","t","t2"]],"c"])",
         R"({"runId":"r","attempts":[{"attemptRunId":"a","attemptNumber":1,"status":"success","startedAt":"t",)"
         R"("endedAt":"t2"}],"nextCursor":"c"})"},
        {R"(["r",[["a",1,"success","t"]]])",
         "error: invalid length 4, expected struct WorkflowRunAttempt with 5 elements"},
        {R"(["r"])", "error: invalid length 1, expected struct ListWorkflowRunAttemptsResponse with 3 elements"},
    };
    expect_messages<ListWorkflowRunAttemptsResponse>(attempts);

    // Empty log text is kept as an empty string, and `logObjectStatus` accepts any string, so a
    // status unknown to this program does not make the reply unreadable.
    const RecordCase logs[] = {
        {R"({"runId":"r","attemptRunId":"a","attemptNumber":1,"logs":"","logObjectStatus":"whatever"})",
         R"({"runId":"r","attemptRunId":"a","attemptNumber":1,"logs":"","logObjectStatus":"whatever"})"},
        {R"({"runId":"r","attemptRunId":"a","attemptNumber":1,"logs":[],"logObjectStatus":"x"})",
         "error: invalid type: sequence, expected a string"},
    };
    expect_messages<GetWorkflowRunLogsResponse>(logs);
}

TEST(WorkflowCapabilitySummary, DefaultsAndWriting) {
    // `disabled` is the first array element and has a default, so `[]` fails only at `name` and
    // reports length 1. An empty schema object or connection list is kept on writing, while null
    // for either is left out. Connections may hold any JSON values, as the object next to a string
    // shows.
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

    // The flag is checked on the record itself, since the written form is the same for paused and
    // active workflows.
    auto paused = json::deserialize<WorkflowCapabilitySummary>(R"([true,"n","d",[]])");
    ASSERT_TRUE(paused.ok());
    EXPECT_TRUE(paused->disabled);
    EXPECT_FALSE(paused->manual_input_schema.has_value());
    // An empty schema object still counts as a schema being present, which is different from
    // having none.
    auto schema = json::deserialize<WorkflowCapabilitySummary>(
        R"({"name":"n","description":"d","triggerTypes":[],"manualInputSchema":{}})");
    ASSERT_TRUE(schema.ok());
    EXPECT_FALSE(schema->disabled);
    EXPECT_TRUE(schema->manual_input_schema.has_value());
}

TEST(AppRecords, CreateReplies) {
    // Unknown fields such as the app's `name` are read past and not written. Each record level has
    // its own array: `[["a1"]]` is a reply holding an app, while `["a1"]` offers a string where
    // the app should be.
    const RecordCase app[] = {
        {R"({"app":{"id":"a1","name":"x"},"more":[{}]})", R"({"app":{"id":"a1"}})"},
        {R"([["a1"]])", R"({"app":{"id":"a1"}})"},
        {R"(["a1"])", "error: invalid type: string \"a1\", expected struct App"},
        {R"({"app":null})", "error: invalid type: null, expected struct App"},
        {"{}", "error: missing field `app`"},
    };
    expect_messages<CreateAppResponse>(app);

    const std::string upload = R"({"url":"https://u","fields":{"k":"v"}})";
    // The version is an unsigned 64-bit integer and must keep every digit: 18446744073709551615 is
    // the largest one, which a double could not hold exactly. Negative numbers are refused, and so
    // is 2.0 although it is whole. With both fields missing, `version` is the one named.
    const RecordCase build[] = {
        {R"({"version":18446744073709551615,"sourceUpload":)" + upload + "}",
         R"({"version":18446744073709551615,"sourceUpload":{"url":"https://u","fields":{"k":"v"}}})"},
        {R"([0,["https://u",{}]])", R"({"version":0,"sourceUpload":{"url":"https://u","fields":{}}})"},
        {R"({"sourceUpload":)" + upload + "}", "error: missing field `version`"},
        {"{}", "error: missing field `version`"},
        {R"({"version":-1})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"version":2.0})", "error: invalid type: floating point `2.0`, expected u64"},
        {R"({"version":1,"version":1})", "error: duplicate field `version`"},
        {"[1]", "error: invalid length 1, expected struct CreateAppBuildResponse with 2 elements"},
        {R"({"version":1,"sourceUpload":{"url":"https://u"}})", "error: missing field `fields`"},
        {R"({"version":1,"sourceUpload":)" + upload + "} {}", "error: trailing characters"},
    };
    expect_messages<CreateAppBuildResponse>(build);
}

}  // namespace
}  // namespace vlx
