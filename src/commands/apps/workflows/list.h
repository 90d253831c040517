// `vlx apps workflows list`, `get`, `pause` and `resume`: the workflows of the
// app's worker (its capabilities that carry workflow data) and their paused
// state, with the human texts they print.
#pragma once

#include <string>
#include <vector>

#include "commands/apps/workflows/args.h"
#include "commands/context.h"
#include "error.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "records/workflows.h"
#include "util/text_table.h"

namespace vlx::apps::workflows {

// One workflow of `list --json`: `key`, `paused`, then the summary's keys.
struct WorkflowListItem {
    std::string key;
    bool paused = false;
    WorkflowCapabilitySummary workflow;
};
// The workflow of `get --json`: `key`, then the summary's keys.
struct WorkflowDetailOutput {
    std::string key;
    WorkflowCapabilitySummary workflow;
};
// What `pause` and `resume --json` print.
struct WorkflowPausedOutput {
    std::string key;
    bool paused = false;
};
VLX_JSON_RECORD(WorkflowListItem);
VLX_JSON_RECORD(WorkflowDetailOutput);
VLX_JSON_RECORD(WorkflowPausedOutput);

// The table of `list` (KEY, NAME, MANUAL, PAUSED, TRIGGERS) and its row of one workflow.
TextTable workflows_table();
std::vector<std::string> workflow_row(const WorkflowListItem& item);
// The human block of `get`: key, name, description, triggers and the manual input fields.
std::string format_workflow_detail(const WorkflowDetailOutput& detail);
// A JSON Schema node's type for people: "string", "string|null", "integer[]", "a|1|true" for
// an enum, "any" when it says nothing.
std::string json_schema_type_label(const json::RawValue& node);

Status run_list(const ListArgs& args, const CommandContext& ctx);
Status run_get(const GetArgs& args, const CommandContext& ctx);
Status run_pause(const PauseArgs& args, const CommandContext& ctx);
Status run_resume(const ResumeArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows
