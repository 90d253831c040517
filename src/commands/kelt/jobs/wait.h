// `vlx kelt jobs wait`: waits for a background job to end and reports how it ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kelt/jobs/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "records/kelt/jobs.h"

namespace vlx::kelt::jobs {

Status run_wait(const WaitArgs& args, const CommandContext& context);

// "Job <id> failed (pg_sqlstate=<state>): <detail>", without the state part when it is absent
// or empty; the detail is the job's error, else "Job failed.".
std::string failure_message(const JobRecord& job);

// Whether a status ends a wait: succeeded, failed or canceled.
bool status_is_final(std::string_view status);

// Polls the job every `interval` until the job ends or `deadline` passes. The record that
// ended the wait, or none on time-out; `last_seen` holds the last record received either way.
Result<std::optional<JobRecord>> wait_for(const std::optional<std::string>& vellix_version,
                                          const CommandContext& context, const std::string& job_id,
                                          std::optional<JobRecord>& last_seen, std::chrono::milliseconds interval,
                                          std::chrono::steady_clock::time_point deadline);

}  // namespace vlx::kelt::jobs
