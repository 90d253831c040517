/*
 * Describes the request that runs a capability and the two shapes its outcome can take: one reply
 * holding the result, or a stream of tagged lines. In the stream, a line's tag selects the variant
 * that is filled, and a log line holds a nested event with its own descriptor.
 */
#include "records/exec_stream.h"

namespace vlx {

VLX_JSON_RECORD(RunCapabilityRequest) {
    using R = RunCapabilityRequest;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("RunCapabilityRequest",
        json::field("workerId", &R::worker_id),
        json::field("capabilityKey", &R::capability_key),
        json::field("args", &R::args),
        json::field("stream", &R::stream));
    return d;
}

VLX_JSON_RECORD(RunCapabilityResult) {
    // The record is named "RunCapabilityResponse" here, which differs from the struct's name.
    static const auto d = json::record<RunCapabilityResult>("RunCapabilityResponse",
        json::field("result", &RunCapabilityResult::result));
    return d;
}

VLX_JSON_RECORD(ExecLogEvent) {
    static const auto d = json::record<ExecLogEvent>("ExecLogEvent",
        json::field("stream", &ExecLogEvent::stream),
        json::field("data", &ExecLogEvent::data));
    return d;
}

VLX_JSON_UNION(ExecStreamLine) {
    using U = ExecStreamLine;
    // Each variant pairs its tag with a single field: {"_tag": "log", "event": {"stream":
    // "stderr", "data": "x"}} fills Log, and its event then reports is_stderr() as true.
    static const auto d = json::tagged_union("ExecStreamLine", "_tag", &U::value,
        json::variant<U::Log>("log", "Log", json::field("event", &U::Log::event)),
        json::variant<U::Result>("result", "Result", json::field("result", &U::Result::result)),
        json::variant<U::Error>("error", "Error", json::field("error", &U::Error::error)));
    return d;
    // clang-format on
}

}  // namespace vlx
