// Records of one capability run on the service (workersRunCapability): the
// request, the single reply, and the lines of the exec stream.
#pragma once

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// Body of workersRunCapability; every key always written. `args` is the
// capability's input, written with the keys of its objects in key order.
struct RunCapabilityRequest {
    std::string worker_id;
    std::string capability_key;
    nlohmann::json args;
    bool stream = false;  // true asks for the line stream
};

// Reply when `stream` is false (to `workers exec`, and to `apps workflows trigger`, which starts a
// workflow run): `result`, required and any JSON value (null included), kept as its text.
struct RunCapabilityResult {
    json::RawValue result;
};

// One piece of the worker's output.
struct ExecLogEvent {
    std::string stream;  // exactly "stderr" is the error stream; anything else ordinary output
    std::string data;

    bool is_stderr() const { return stream == "stderr"; }
};

// One line of the exec stream, tagged by `_tag` ("log", "result", "error").
// The tag may stand anywhere in the object; the array form is the tag
// followed by the variant's field. Read a line with
// json::deserialize<ExecStreamLine>(line); errors of the variant's fields
// carry no position.
struct ExecStreamLine {
    struct Log {
        ExecLogEvent event;
    };
    struct Result {
        json::RawValue result;  // required; a JSON null is a value; kept as its text
    };
    struct Error {
        std::string error;
    };
    std::variant<Log, Result, Error> value;
};

VLX_JSON_RECORD(RunCapabilityRequest);
VLX_JSON_RECORD(RunCapabilityResult);
VLX_JSON_RECORD(ExecLogEvent);
VLX_JSON_UNION(ExecStreamLine);

}  // namespace vlx
