// The app and workflow-run request bodies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/app_requests.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;

// Compares the complete JSON text of request records, so key names, key order and number format
// are all fixed. The records are filled by position, which makes the order of their fields matter
// here. An optional field without a value is left out of the body and is not written as null.
TEST(AppRequestRecords, RequestBodies) {
    EXPECT_EQ(body(CreateAppRequest{"App", std::nullopt}), R"({"name":"App"})");
    EXPECT_EQ(body(CreateAppRequest{"App", "About"}), R"({"name":"App","description":"About"})");
    EXPECT_EQ(body(CreateAppBuildRequest{"a"}), R"({"appId":"a"})");
    // This is the largest unsigned 64-bit number. Passing it through a double would round it up to
    // 18446744073709551616, so the exact digits show that it stays an integer.
    EXPECT_EQ(body(CompleteAppBuildRequest{"a", 18446744073709551615ULL}),
              R"({"appId":"a","version":18446744073709551615})");
    EXPECT_EQ(body(InstallAppResourcesRequest{"w"}), R"({"workerId":"w"})");
    // The page size is written even when the filters and the cursor are absent.
    EXPECT_EQ(body(ListWorkflowRunsRequest{"w", std::nullopt, std::nullopt, 20, std::nullopt}),
              R"({"workerId":"w","pageSize":20})");
    EXPECT_EQ(body(ListWorkflowRunsRequest{"w", "wf", "waiting", 20, "c"}),
              R"({"workerId":"w","workflowKey":"wf","status":"waiting","pageSize":20,"cursor":"c"})");
    EXPECT_EQ(body(WorkflowRunRequest{"w", "r", std::nullopt}), R"({"workerId":"w","runId":"r"})");
    EXPECT_EQ(body(WorkflowRunRequest{"w", "r", "a"}), R"({"workerId":"w","runId":"r","attemptRunId":"a"})");
    EXPECT_EQ(body(ListWorkflowRunAttemptsRequest{"w", "r", 10, std::nullopt}),
              R"({"workerId":"w","runId":"r","pageSize":10})");
    EXPECT_EQ(body(ListWorkflowRunAttemptsRequest{"w", "r", 10, "c"}),
              R"({"workerId":"w","runId":"r","pageSize":10,"cursor":"c"})");
}

}  // namespace
}  // namespace vlx
