// Reading one answer of GET /v1/async_tasks/<id> for an as-code apply: keep
// waiting, the task's failure, or its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/raw_state.h"
#include "error.h"
#include "json/raw_value.h"
#include "records/infra_as_code.h"

namespace vlx::vellix_as_code {

struct RunResult {
    // Resource ID to the pointer of the record that stands for it.
    PointerMap resource_pointers;
    // Record kind to the number of records created.
    json::RawMap<std::uint64_t> created_record_counts;
};

struct TaskPending {
    // "poll_after_seconds" when the answer held a number.
    std::optional<double> wait_seconds;
};

using TaskPoll = std::variant<TaskPending, RunResult>;

// Interprets one status answer. Failures are CliError::Api without status
// ("Vellix-as-Code task <id> failed: <detail>", a malformed result, an
// unknown status). `workspace_id` binds the result layout of older services.
// Messages carry the service's text as it came: callers that show them make
// it safe for the terminal.
Result<TaskPoll> interpret_task_status(std::string_view task_id, std::string_view workspace_id,
                                       const nlohmann::json& answer);
// The same of the answer already read as its record (a read that cannot fail on JSON).
Result<TaskPoll> interpret_task_status(std::string_view task_id, std::string_view workspace_id,
                                       const InfraTaskStatus& status);

// The pause before the next status request: "poll_after_seconds" clamped to
// 0..300 seconds (a non-finite value counts as the maximum), 1 second when absent.
double poll_wait_seconds(const std::optional<double>& requested);

}  // namespace vlx::vellix_as_code
