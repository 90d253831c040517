// Records of the public API's as-code endpoint that the program reads itself: the task a
// submission starts and its status. Members the program checks itself are kept as the text they
// came as, and read again where they are looked into.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// The answer of POST /v1/infra_as_code; the task ID goes into the path of every status poll.
struct SubmittedInfraTask {
    std::optional<std::string> id;  // reported by the command when missing
};
VLX_JSON_RECORD(SubmittedInfraTask);

// The answer of GET /v1/infra_as_code/<id>: each member used only when it has its type.
struct InfraTaskStatus {
    std::optional<std::string> status;
    std::optional<double> poll_after_seconds;
    std::optional<json::RawValue> error;  // shown as it came unless it has a code or a message
    json::RawValue result;                // null when absent: a malformed result either way
};
VLX_JSON_RECORD(InfraTaskStatus);

// The `error` of a failed task: its non-empty text parts make the message.
struct InfraTaskError {
    std::optional<std::string> code;
    std::optional<std::string> message;
};
VLX_JSON_RECORD(InfraTaskError);

// The `result` of a succeeded task. A result whose counts do not read is malformed; the pointer
// maps are checked by the command, the current one first and the two older ones only without it.
// The maps are kept as their text; the command tells an absent one from null by its key.
struct InfraTaskResult {
    std::optional<std::string> object;
    json::RawValue resource_pointers;
    json::RawValue pointer_mappings;
    json::RawValue property_mappings;
    std::optional<json::RawMap<std::uint64_t>> created_record_counts;
};
VLX_JSON_RECORD(InfraTaskResult);

// A pointer of the older pointer map: its `table` becomes the pointer's `type`.
struct LegacyResourcePointer {
    std::string table;
    std::string id;
    std::string space_id;
};
VLX_JSON_RECORD(LegacyResourcePointer);

}  // namespace vlx
