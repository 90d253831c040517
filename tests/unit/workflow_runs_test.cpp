// The workflow run records: presence, writing, replies, attempts and logs.
#include <gtest/gtest.h>

#include "records/workflow_runs.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Reads workflow run records from JSON objects and from positional arrays, and compares what is
// written back, or the error text, with an exact string. The helpers make a smallest valid run,
// and the reply tests wrap the same run in the get, cancel and list answers. Attempts and logs
// have their own inputs, as they do not contain a whole run.
const std::string kRunBase = R"("runId":"r","latestAttemptRunId":"a2","workflowKey":"wf","status":"running",)"
                             R"("startedAt":"t0","attemptNumber":2)";

// `extra` is either empty or a list of fields ending with a comma, since the base follows it
// directly.
std::string run(const std::string& extra = "") { return "{" + extra + kRunBase + "}"; }

// The shortest written run: endedAt null, the other absent fields left out.
const std::string kRunWritten = R"({"runId":"r","latestAttemptRunId":"a2","workflowKey":"wf","status":"running",)"
                                R"("startedAt":"t0","endedAt":null,"attemptNumber":2})";

TEST(WorkflowRun, PresenceAndWriting) {
    // The first inputs all describe the same run, so they share one expected text: nulls, unknown
    // fields and shortened arrays must not change what is written. `endedAt` is the one absent
    // field that is written, as null. The input request may be any JSON value, here an object and
    // a plain string.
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
    // Lengths in the messages count the elements filled by defaults. `["r"]` is reported as 2,
    // because the optional second element was supplied before the required third was found
    // missing.
    expect_messages<WorkflowRun>(cases);
}

TEST(WorkflowRun, Replies) {
    // An empty array is reported for the reply itself with length 0, while a wrong element is
    // reported for the run inside it.
    const RecordCase get[] = {
        {R"({"run":)" + run() + "}", R"({"run":)" + kRunWritten + "}"},
        {R"(["x"])", "error: invalid type: string \"x\", expected struct WorkflowRun"},
        {"[]", "error: invalid length 0, expected struct GetWorkflowRunResponse with 1 element"},
        {R"({"run":)" + run() + "} {}", "error: trailing characters"},
    };
    expect_messages<GetWorkflowRunResponse>(get);

    // Leaving out `alreadyFinished` is an error and not read as false, so a caller can rely on the
    // server having said it.
    const RecordCase cancel[] = {
        {R"({"alreadyFinished":true,"run":)" + run() + "}", R"({"run":)" + kRunWritten + R"(,"alreadyFinished":true})"},
        {R"({"run":)" + run() + "}", "error: missing field `alreadyFinished`"},
        {R"({"run":)" + run() + R"(,"alreadyFinished":"true"})",
         "error: invalid type: string \"true\", expected a boolean"},
    };
    expect_messages<CancelWorkflowRunResponse>(cancel);

    // `[[]]` is a reply in array form whose first element is the empty run list; the cursor after
    // it may be absent.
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
    // The inner array lists the attempt's id, number, status, start and end. Its end time can be
    // missing in an object but not here: four elements give "invalid length 4". A list of attempts
    // needs its second element too, so `["r"]` stops at length 1.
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

    // The log text must be a string; a list of lines is refused. The status text is passed through
    // unchanged.
    const RecordCase logs[] = {
        {R"({"runId":"r","attemptRunId":"a","attemptNumber":1,"logs":"","logObjectStatus":"whatever"})",
         R"({"runId":"r","attemptRunId":"a","attemptNumber":1,"logs":"","logObjectStatus":"whatever"})"},
        {R"({"runId":"r","attemptRunId":"a","attemptNumber":1,"logs":[],"logObjectStatus":"x"})",
         "error: invalid type: sequence, expected a string"},
    };
    expect_messages<GetWorkflowRunLogsResponse>(logs);
}

}  // namespace
}  // namespace vlx
