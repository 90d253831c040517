// `vlx apps workflows runs list` and `runs get`, with their texts for people
// and scripts, and the check that the service answered the attempt asked for.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/args.h"
#include "config/environment.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "records/workflow_runs.h"
#include "util/text_table.h"

namespace vlx::apps::workflows::runs {

// What a run waiting for input shows of its `workflowInputRequest`: each text with its control
// characters made spaces (`replace_control_chars`), in the details for people and the plain line
// alike.
struct PendingInputRequest {
    std::optional<std::string> name;
    std::optional<std::string> step_key;
    std::optional<std::string> page_url;
    std::optional<std::string> expires_at;
    bool operator==(const PendingInputRequest&) const = default;
};

// The strings `name`, `stepKey`, `expiresAt` of an object, control characters made spaces; the
// page to answer at from `requestPageId`, else `databaseBlockId`: "<base URL>/<ID without hyphens>".
PendingInputRequest read_pending_input_request(const json::RawValue& request, std::string_view base_url);

// RUN ID, WORKFLOW, STATUS, STARTED AT, ENDED AT: the table, a run's row, and the whole table of
// some runs, every line ending with a line feed.
TextTable workflow_runs_table();
std::vector<std::string> workflow_runs_row(const WorkflowRun& run);
std::string format_workflow_runs_table(std::span<const WorkflowRun> runs);
// The labelled block of `runs get`, hyperlinking the answer page when standard output can.
HumanText format_workflow_run_details(const WorkflowRun& run, std::string_view base_url);
// The eleven tab-separated fields of `runs get --plain`, without a line feed.
std::string format_workflow_run_line(const WorkflowRun& run, std::string_view base_url);

// Succeeds when no attempt was asked for or the answer is that attempt.
Status check_returned_attempt(const std::optional<std::string>& requested, const std::optional<std::string>& returned);

Status run_list(const ListArgs& args, const CommandContext& ctx);
Status run_get(const GetArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows::runs
