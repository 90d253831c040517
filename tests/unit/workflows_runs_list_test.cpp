// The workflow runs: pending input, tables, details, lines and messages.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/parser.h"
#include "commands/apps/workflows/runs/attempts.h"
#include "commands/apps/workflows/runs/cancel.h"
#include "commands/apps/workflows/runs/list.h"
#include "workflow_run_sample.h"

namespace vlx {
namespace {

using test::run_with;
using namespace apps::workflows;
using namespace apps::workflows::runs;

// Pins how workflow runs, their attempts and any input they wait for are turned into tables,
// detail views, tab-separated lines and messages. Runs start from `run_with`, which takes a
// status, and each test changes just the fields it needs. The pending input is read from raw JSON
// of any shape, then shown by both the detail view and the plain line. The last test covers the
// check on a returned attempt and the wording after a cancel.
TEST(RunsOutput, PendingInputRequest) {
    const std::string base = "https://svc.test";
    struct Case {
        const char* request;
        PendingInputRequest expected;
    } cases[] = {
        {R"({"name":"Approve","stepKey":"s1","requestPageId":"1f2e-3d4c","expiresAt":"t"})",
         {"Approve", "s1", "https://svc.test/1f2e3d4c", "t"}},
        {R"({"requestPageId":7,"databaseBlockId":"ab-cd"})", {{}, {}, "https://svc.test/abcd", {}}},
        {R"({"requestPageId":"","databaseBlockId":"ab-cd"})", {{}, {}, "https://svc.test/", {}}},
        // Every text taken has its control characters made spaces, the page ID's too.
        {R"({"name":"a\tb\nc\u0085d","stepKey":1,"expiresAt":"t\u009b1\r"})", {"a b c d", {}, {}, "t 1 "}},
        {R"({"stepKey":"s\u0000","requestPageId":"ab-\u001bcd"})", {{}, "s ", "https://svc.test/ab cd", {}}},
        {R"(42)", {}},
    };
    // The link is the base, a slash and the ID without hyphens, so `1f2e-3d4c` ends in
    // `/1f2e3d4c`. A page ID that is not a string, such as 7, falls back to `databaseBlockId`, but
    // an empty string counts as present and gives the bare base with its slash. A value that is
    // not an object leaves every field empty.
    for (const Case& c : cases) {
        EXPECT_EQ(read_pending_input_request(*json::RawValue::parse(c.request), base), c.expected) << c.request;
    }

    // The details for people and the plain line show the same text: each control character a
    // space, any other character (a no-break space) as it came.
    WorkflowRun waiting = run_with("waiting");
    // Three control characters in a row become three spaces, not one. The escape character turns
    // into a space too, so `[2J` is left as ordinary text.
    waiting.workflow_input_request =
        json::RawValue(nlohmann::json::parse(R"({"name":"a\u0001\u007f\u009f\u00a0z\tb\u001b[2J"})"));
    EXPECT_NE(format_workflow_run_details(waiting, base).bytes().find("Input request   a   \u00a0z b [2J\n"),
              std::string::npos);
    // The line has eleven fields split by tabs, the last four for the pending input, with `-` for
    // what is missing. A tab kept inside the name would add a twelfth field and shift those after
    // it.
    EXPECT_EQ(format_workflow_run_line(waiting, base),
              "r-1\twf\twaiting\t2026-01-01T00:00:00Z\t-\t2\ta-2\ta   \xc2\xa0z b [2J\t-\t-\t-");
}

TEST(RunsOutput, TablesDetailsAndLines) {
    WorkflowRun done = run_with("success");
    done.run_id = std::string(36, 'r');
    done.workflow_key = "nite";
    done.ended_at = "2026-01-01T00:01:00Z";
    WorkflowRun going = run_with("running");
    going.attempt_run_id = "a-1";
    std::vector<WorkflowRun> runs = {done, going};
    // The run ID column holds 36 characters, so `r-1` is padded with 33 spaces before the gap of
    // 2. STARTED AT is not padded to its values: the heading is followed by 2 spaces although a
    // time takes 20 characters, so ENDED AT does not line up with its column.
    EXPECT_EQ(format_workflow_runs_table(runs),
              "RUN ID                                WORKFLOW  STATUS   STARTED AT  ENDED AT\n" + std::string(36, 'r') +
                  "  nite      success  2026-01-01T00:00:00Z  2026-01-01T00:01:00Z\n" +
                  "r-1                                   wf        running  2026-01-01T00:00:00Z  -\n");

    WorkflowRun waiting = run_with("waiting");
    // With no name the step key stands in for it, shown as `step approve`.
    waiting.workflow_input_request =
        json::RawValue(nlohmann::json::parse(R"({"stepKey":"approve","databaseBlockId":"b-1"})"));
    EXPECT_EQ(format_workflow_run_details(waiting, "https://svc.test").bytes(),
              "Run ID          r-1\nWorkflow        wf\nStatus          waiting\n"
              "Started at      2026-01-01T00:00:00Z\nEnded at        -\nAttempt         2\n"
              "Attempt run ID  a-2\nInput request   step approve\nAnswer at       https://svc.test/b1\n"
              "Expires at      -\n");
    // A request that is not an object still counts as pending: the line shows four dashes, while
    // the details say `pending`. With no ID to link to, the `Answer at` line is left out, so
    // `Expires at` follows directly.
    waiting.workflow_input_request = json::RawValue(nlohmann::json(5));
    EXPECT_EQ(format_workflow_run_line(waiting, "https://svc.test"),
              "r-1\twf\twaiting\t2026-01-01T00:00:00Z\t-\t2\ta-2\t-\t-\t-\t-");
    EXPECT_NE(format_workflow_run_details(waiting, "b").bytes().find("Input request   pending\nExpires at      -\n"),
              std::string::npos);
    EXPECT_EQ(format_workflow_run_details(going, "b").bytes().find("Input request"), std::string::npos);
    EXPECT_NE(format_workflow_run_details(going, "b").bytes().find("Attempt run ID  a-1\n"), std::string::npos);

    // Two attempts of unlike ID length and number check the padding, and the missing end time of
    // the second must show as `-`.
    std::vector<WorkflowRunAttempt> attempts = {{std::string(36, 'a'), 1, "error", "t0", "t1"},
                                                {"b", 12, "running", "t2", std::nullopt}};
    EXPECT_EQ(format_workflow_run_attempts_table(attempts),
              "ATTEMPT  ATTEMPT RUN ID                        STATUS   STARTED AT  ENDED AT\n"
              "1        " +
                  std::string(36, 'a') +
                  "  error    t0  t1\n"
                  "12       b                                     running  t2  -\n");
}

TEST(RunsOutput, AttemptCheckAndCancelMessages) {
    // Success means that no attempt was asked for or that the one returned matches.
    EXPECT_TRUE(check_returned_attempt(std::nullopt, std::nullopt));
    EXPECT_TRUE(check_returned_attempt("a", std::string("a")));
    // Getting no attempt back and getting a different one are refused alike, with the same exit
    // code and words, naming the attempt asked for.
    for (auto returned : {std::optional<std::string>(), std::optional<std::string>("b")}) {
        Status refused = check_returned_attempt("a", returned);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().exit_code(), 5);
        EXPECT_EQ(refused.error().message(), "The server did not return attempt `a`.");
        EXPECT_EQ(refused.error().hint(),
                  "This Vellix environment may not support `--attempt` yet. Retry without it to read the latest "
                  "attempt.");
    }
    // The second value is `already_finished`. While it is false the run was cancelled by this
    // call; once true, the run's status picks between `was already cancelled` and `already
    // finished with status`.
    CancelWorkflowRunResponse response{run_with("cancelled"), false};
    EXPECT_EQ(cancel_result_message(response), "Cancelled workflow run r-1");
    response.already_finished = true;
    EXPECT_EQ(cancel_result_message(response), "Workflow run r-1 was already cancelled");
    response.run.status = "success";
    EXPECT_EQ(cancel_result_message(response), "Workflow run r-1 already finished with status success");
}

}  // namespace
}  // namespace vlx
