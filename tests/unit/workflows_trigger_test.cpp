// Waiting for a triggered run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/apps/workflows/trigger.h"
#include "workflow_run_sample.h"

namespace vlx {
namespace {

using test::run_with;
using namespace apps::workflows;

// Pins what waiting on a triggered run reports for each status, on a time-out and as JSON. The
// outcome has three forms: empty while the run should still be waited for, a success, or an error
// that ends the wait with its own exit code. Hints repeat the run, worker and environment so that
// the command can be pasted as it stands.
TEST(TriggerWait, OutcomesAndTimeOut) {
    const std::string get = "`vlx apps workflows runs get r-1 --worker-id w --env dev`";
    EXPECT_TRUE(workflow_wait_outcome(run_with("success"), "w", Environment::Dev).value());
    // These check that the optional is empty, not that it holds an error. Statuses match by exact
    // case, so `Success` means keep waiting.
    EXPECT_FALSE(workflow_wait_outcome(run_with("running"), "w", Environment::Dev));
    EXPECT_FALSE(workflow_wait_outcome(run_with("Success"), "w", Environment::Dev));
    struct Case {
        const char* status;
        int code;
        std::string message;
        std::string hint;
    } cases[] = {
        {"error", 6, "Workflow run r-1 finished with status error.",
         "See its logs with `vlx apps workflows runs logs r-1 --worker-id w --env dev`."},
        {"cancelled", 6, "Workflow run r-1 finished with status cancelled.",
         "See its logs with `vlx apps workflows runs logs r-1 --worker-id w --env dev`."},
        {"waiting", 7, "Workflow run r-1 is waiting for input, an event, or a timer.", "Check it with " + get + "."},
    };
    for (const Case& c : cases) {
        auto outcome = workflow_wait_outcome(run_with(c.status), "w", Environment::Dev);
        // Needs a held error, since the lines below read it; an empty outcome must stop the test
        // here.
        ASSERT_TRUE(outcome && !*outcome) << c.status;
        EXPECT_EQ(outcome->error().exit_code(), c.code);
        EXPECT_EQ(outcome->error().message(), c.message);
        EXPECT_EQ(outcome->error().hint(), c.hint);
    }
    CliError first = wait_timed_out_error("r-1", "w", Environment::Dev, std::nullopt);
    EXPECT_EQ(first.exit_code(), 8);
    EXPECT_EQ(first.message(), "Timed out waiting for run r-1.");
    EXPECT_EQ(first.hint(), "Check it later with " + get + ".");
    // The last status is added only when a run was read before time ran out.
    EXPECT_EQ(wait_timed_out_error("r-1", "w", Environment::Dev, run_with("running")).message(),
              "Timed out waiting for run r-1; its last reported status was running.");

    // Missing values are written as null, so both keys are present.
    WorkflowTriggerOutput none{"r-1", std::nullopt, std::nullopt};
    EXPECT_EQ(*json::serialize(none, json::Layout::Compact), R"({"runId":"r-1","status":null,"run":null})");
}

}  // namespace
}  // namespace vlx
