// Following the logs of a run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/apps/workflows/runs/logs.h"

namespace vlx {
namespace {

using namespace apps::workflows;
using namespace apps::workflows::runs;

GetWorkflowRunLogsResponse logs_of(std::string attempt, std::uint64_t number, std::string text) {
    return {"r", std::move(attempt), number, std::move(text), "complete"};
}

TEST(FollowLogs, PrintsEachByteOnceAcrossAttempts) {
    LogFollowState human;
    human.header = true;
    EXPECT_EQ(render_new_logs(human, logs_of("a1", 1, "one\ntw")), "== Attempt 1 (a1) ==\none\ntw");
    EXPECT_EQ(render_new_logs(human, logs_of("a1", 1, "one\ntw")), "");
    EXPECT_EQ(render_new_logs(human, logs_of("a1", 1, "one\ntwo")), "o");
    // A new attempt after a partial line: a line feed, then its header and whole text.
    EXPECT_EQ(render_new_logs(human, logs_of("a2", 2, "three\n")), "\n== Attempt 2 (a2) ==\nthree\n");
    EXPECT_EQ(render_new_logs(human, logs_of("a2", 2, "three\nfour\n")), "four\n");
    EXPECT_EQ(render_new_logs(human, logs_of("a3", 3, "")), "== Attempt 3 (a3) ==\n");

    LogFollowState plain;
    EXPECT_EQ(render_new_logs(plain, logs_of("a1", 1, "x")), "x");
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "y\n")), "y\n");
    // Shrunk, or an offset inside a character: the whole text again, no header.
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "")), "");
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "z")), "z");
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "é!")), "é!");  // offset 1 is inside "é"
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "é!?")), "?");
    LogFollowState shrink;
    shrink.header = true;
    (void)render_new_logs(shrink, logs_of("a1", 1, "abcdef\n"));
    EXPECT_EQ(render_new_logs(shrink, logs_of("a1", 1, "new\n")), "new\n");
}

}  // namespace
}  // namespace vlx
