// Lines of the build streams: the worker build (workersBuildWorker with
// `stream` true) and the app build (appsCompleteBuild). One record per line,
// tagged by `_tag` ("log", "result", "error"); only the result differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "json/json.h"

namespace vlx {

// One piece of build output; exactly "stderr" marks the error stream.
struct BuildLogEvent {
    std::string stream;
    std::string data;

    bool is_stderr() const { return stream == "stderr"; }
};

// Outcome of a worker build. `runId` is optional in the object form but its
// element is needed in the array form.
struct BuildResult {
    bool ok = false;
    std::optional<std::string> run_id;
};

// Outcome of an app build.
struct AppBuildResult {
    std::uint64_t version = 0;
    std::uint64_t current_build_version = 0;
};

// One line of a build stream whose result is R (BuildResult or
// AppBuildResult). Read a line with json::deserialize<BuildStreamLine<R>>;
// the tag may stand anywhere, the array form is the tag and the field, and
// errors of the variant's fields carry no position.
template <class R>
struct BuildStreamLine {
    struct Log {
        BuildLogEvent event;
    };
    struct Result {
        R result;
    };
    struct Error {
        std::string error;
    };
    std::variant<Log, Result, Error> value;
};

VLX_JSON_RECORD(BuildLogEvent);
VLX_JSON_RECORD(BuildResult);
VLX_JSON_RECORD(AppBuildResult);
VLX_JSON_UNION(BuildStreamLine<BuildResult>);
VLX_JSON_UNION(BuildStreamLine<AppBuildResult>);

}  // namespace vlx
