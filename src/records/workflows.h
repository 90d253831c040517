// The workflow description that a capability carries as its `workflowData`.
// The apps workflows commands treat exactly the capabilities with a summary
// as workflows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// `disabled` (paused) defaults to false when missing, refuses null and is
// never written. A workflow without `manualInputSchema` cannot be triggered
// by hand; an empty schema object still counts. Absent optional fields are
// left out when written. Output objects that add keys of their own before
// the summary's (apps workflows get and list) embed it with json::flatten.
// The schema and the connections, any JSON the service sends, and the trigger
// types are kept as their text.
struct WorkflowCapabilitySummary {
    bool disabled = false;
    std::string name;
    std::string description;
    json::RawList<std::string> trigger_types;
    std::optional<json::RawValue> manual_input_schema;
    std::optional<json::RawList<json::RawValue>> connections;

    bool operator==(const WorkflowCapabilitySummary&) const = default;
};

// What starting a workflow run answers (the `result` of workersRunCapability
// without streaming). `status` is the service's free text, shown, never tested.
// Written `status` first, then `runId`.
struct TriggerResult {
    std::string status;
    std::string run_id;

    bool operator==(const TriggerResult&) const = default;
};

VLX_JSON_RECORD(WorkflowCapabilitySummary);
VLX_JSON_RECORD(TriggerResult);

}  // namespace vlx
