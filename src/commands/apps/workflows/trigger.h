// `vlx apps workflows trigger`: starts a workflow run and, with --wait, follows
// it to an outcome that becomes the exit status (0 success, 6 failed or
// cancelled, 7 waiting, 8 timed out); neither waiting nor timing out cancels
// the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/shared/ids/ids.h"
#include "config/environment.h"
#include "error.h"
#include "json/json.h"
#include "records/workflow_runs.h"

namespace vlx::apps::workflows {

struct TriggerArgs;

// The longest time-out a trigger may wait: 720 hours.
inline constexpr std::uint64_t MAX_TRIGGER_TIMEOUT_SECONDS = 720 * 3600;

// A whole number of seconds from "<n>", "<n>s", "<n>m" or "<n>h".
ValueOrMessage<std::uint64_t> parse_duration(std::string_view text);

// Exit statuses of a wait that did not end in success.
inline constexpr std::int32_t WORKFLOW_FAILED_EXIT = 6;
inline constexpr std::int32_t WORKFLOW_WAITING_EXIT = 7;
inline constexpr std::int32_t WORKFLOW_TIMED_OUT_EXIT = 8;

// What `trigger --wait --json` prints: the started run's ID and the last run
// fetched (`status` and `run` null when none was).
struct WorkflowTriggerOutput {
    std::string run_id;
    std::optional<std::string> status;
    std::optional<WorkflowRun> run;
};
VLX_JSON_RECORD(WorkflowTriggerOutput);

// How one fetched run ends the wait: none while it keeps going, success for
// "success", the exit-status error for "error", "cancelled" (6) and "waiting" (7).
std::optional<Status> workflow_wait_outcome(const WorkflowRun& run, std::string_view worker_id,
                                            Environment environment);
// The time-out (8), naming the last reported status when a run was fetched.
CliError wait_timed_out_error(std::string_view run_id, std::string_view worker_id, Environment environment,
                              const std::optional<WorkflowRun>& last_run);

Status run_trigger(const TriggerArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows
