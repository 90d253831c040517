/*
 * Describes one line of a build stream as a union chosen by its `_tag`. A shared template builds
 * the union for a given result type, and two specialisations at the end keep one descriptor each.
 * The records for log events and results are described separately and are reached through the
 * union's fields.
 */
#include "records/build_stream.h"

namespace vlx {

namespace {

// Both build streams share one shape; only the result record differs.
template <class R>
json::UnionDesc build_stream_line() {
    using U = BuildStreamLine<R>;
    // The tag picks which alternative of `value` is filled: {"_tag":"log","event":{...}} yields a
    // Log, and {"_tag":"error","error":"..."} yields an Error holding the text.
    return json::tagged_union(
        "BuildStreamLine", "_tag", &U::value,
        json::variant<typename U::Log>("log", "Log", json::field("event", &U::Log::event)),
        json::variant<typename U::Result>("result", "Result", json::field("result", &U::Result::result)),
        json::variant<typename U::Error>("error", "Error", json::field("error", &U::Error::error)));
}

}  // namespace

VLX_JSON_RECORD(BuildLogEvent) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<BuildLogEvent>("BuildLogEvent",
        json::field("stream", &BuildLogEvent::stream),
        json::field("data", &BuildLogEvent::data));
    return d;
}

// A run ID that did not come stays an empty optional, so callers must test it before use.
VLX_JSON_RECORD(BuildResult) {
    static const auto d = json::record<BuildResult>("BuildResult",
        json::field("ok", &BuildResult::ok),
        json::field("runId", &BuildResult::run_id));
    return d;
}

VLX_JSON_RECORD(AppBuildResult) {
    static const auto d = json::record<AppBuildResult>("AppBuildResult",
        json::field("version", &AppBuildResult::version),
        json::field("currentBuildVersion", &AppBuildResult::current_build_version));
    return d;
    // clang-format on
}

// The template returns by value; the static here keeps the descriptor alive. A further result type
// needs its own specialisation like this one.
VLX_JSON_UNION(BuildStreamLine<BuildResult>) {
    static const auto d = build_stream_line<BuildResult>();
    return d;
}

VLX_JSON_UNION(BuildStreamLine<AppBuildResult>) {
    static const auto d = build_stream_line<AppBuildResult>();
    return d;
}

}  // namespace vlx
