// The echo of a deploy's build stream: log lines shown by stream, the last result kept, an error
// ending the build.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/shared/deploy/build_echo.h"
#include "styled_capture.h"

namespace vlx {
namespace {

using Capture = test::StyledCapture;

// Feeds log events and raw stream lines to the echo of a build and checks the text it prints. Log
// lines go straight to the output, while the context carries the last result from one line to the
// next, and an error line is both printed and returned as a failure.
TEST(DeployBuildStream, BuildLogLinesAreTrimmedAndPrefixedByStream) {
    Capture out;
    shared::deploy::print_build_log_event(out.stream, {"stderr", "a\r\n\n  b  \n"});
    // Only the exact lower-case name selects the err prefix; this one and the empty name fall back
    // to out.
    shared::deploy::print_build_log_event(out.stream, {"STDERR", "c"});
    shared::deploy::print_build_log_event(out.stream, {"", "d\n"});
    // Empty data prints no line at all, not even a prefix.
    shared::deploy::print_build_log_event(out.stream, {"stdout", ""});
    // The escape byte comes out as U+FFFD, so the sequence stays visible text instead of clearing
    // the terminal.
    shared::deploy::print_build_log_event(out.stream, {"stdout", "\x1b[2Jclear"});
    EXPECT_EQ(out.text(),
              "[build:err] a\n[build:err] b\n[build:out] c\n[build:out] d\n[build:out] \xEF\xBF\xBD[2Jclear\n");
}

TEST(DeployBuildStream, BuildStreamLinesKeepTheLastResultAndStopAtAnError) {
    Capture out;
    shared::deploy::BuildStreamContext<BuildResult> ctx{std::nullopt, "Worker",
                                                        std::string(shared::deploy::WORKER_BUILD_FAILURE_HINT)};
    // Blank lines, plain words and JSON followed by other text are skipped without an error and
    // without output. The second result replaces the first, and its trailing carriage return does
    // not stop it from being read.
    for (const char* line :
         {"   ", "plain words", R"({"_tag":"log","event":{"stream":"stdout","data":"hi"}})",
          R"({"_tag":"result","result":{"ok":false}})",
          "{\"_tag\":\"result\",\"result\":{\"ok\":true,\"runId\":\"r2\"}}\r", R"({"_tag":"log"} trailing)"}) {
        EXPECT_TRUE(shared::deploy::handle_worker_build_stream_line(line, out.stream, ctx).ok()) << line;
    }
    ASSERT_TRUE(ctx.result.has_value());
    EXPECT_TRUE(ctx.result->ok);
    EXPECT_EQ(ctx.result->run_id, "r2");
    // The result kept in the context does not turn a later error line into a success.
    auto failed =
        shared::deploy::handle_worker_build_stream_line(R"({"_tag":"error","error":"tsc exited 2"})", out.stream, ctx);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Worker build failed: tsc exited 2");
    EXPECT_EQ(failed.error().exit_code(), 5);
    EXPECT_EQ(*failed.error().hint(), shared::deploy::WORKER_BUILD_FAILURE_HINT);
    EXPECT_EQ(out.text(), "[build:out] hi\n[build:error] tsc exited 2\n");
}

}  // namespace
}  // namespace vlx
