// Records of a worker's runs: one page of runs and the logs of one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// One execution of a worker. Written with an absent `exitCode` and `endedAt`
// as null, an absent `actorName` and `result` left out; `result` is kept as
// its text.
struct Run {
    std::string worker_id;
    std::string space_id;
    std::string run_id;
    std::string name;
    std::optional<std::string> actor_name;
    std::optional<std::int64_t> exit_code;
    std::string started_at;
    std::optional<std::string> ended_at;
    std::optional<json::RawValue> result;

    // The message of a run that stopped at one of the service's limits: the
    // `message` text of a `result` object whose `type` names a limit error.
    std::optional<std::string> limit_error_message() const;

    bool operator==(const Run&) const = default;
};

// Reply of workersListRunsForWorker.
struct ListRunsResponse {
    json::RawList<Run> runs;  // each run kept as text, decoded when used
    std::optional<std::string> next_cursor;

    bool operator==(const ListRunsResponse&) const = default;
};

// Reply of workersGetRunLogs.
struct GetRunLogsResponse {
    std::string logs;

    bool operator==(const GetRunLogsResponse&) const = default;
};

// Body of workersListRunsForWorker.
struct ListRunsRequest {
    std::string worker_id;
    std::uint64_t page_size = 0;
    std::optional<std::string> cursor;

    bool operator==(const ListRunsRequest&) const = default;
};

// Body of workersGetRunLogs.
struct GetRunLogsRequest {
    std::string worker_id;
    std::string run_id;

    bool operator==(const GetRunLogsRequest&) const = default;
};

VLX_JSON_RECORD(Run);
VLX_JSON_RECORD(ListRunsResponse);
VLX_JSON_RECORD(GetRunLogsResponse);
VLX_JSON_RECORD(ListRunsRequest);
VLX_JSON_RECORD(GetRunLogsRequest);

}  // namespace vlx
