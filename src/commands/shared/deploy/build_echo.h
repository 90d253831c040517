// The echo of the service's build stream during a deploy: its log lines shown, its result kept,
// its error ending the deploy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "output.h"
#include "records/build_stream.h"

namespace vlx::shared::deploy {

template <class R>
struct BuildStreamContext {
    // The last result line of the stream, if any.
    std::optional<R> result;
    // "Worker" or "App": begins the message of a build error.
    std::string kind_label;
    // The hint of a build error.
    std::string failure_hint;
};

// Prints one log event: each non-blank line of its data, trimmed, after
// "[build:err]" (stream "stderr") or "[build:out]", dimmed.
void print_build_log_event(StyledStream& out, const BuildLogEvent& event);

// Handles one line of a build stream: blank and unreadable lines are skipped,
// log lines echoed, the result kept; an error line is echoed as
// "[build:error] <text>" and fails the build ("<kind> build failed: <text>").
Status handle_worker_build_stream_line(std::string_view line, StyledStream& out,
                                       BuildStreamContext<BuildResult>& context);
Status handle_app_build_stream_line(std::string_view line, StyledStream& out,
                                    BuildStreamContext<AppBuildResult>& context);

// The hint of a failed worker build.
inline constexpr std::string_view WORKER_BUILD_FAILURE_HINT =
    "Run `vlx workers runs list` to see recent runs, or `vlx workers runs logs <run-id>` to view logs.";

}  // namespace vlx::shared::deploy
