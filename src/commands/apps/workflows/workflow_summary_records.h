// The description of one workflow that a worker's capability carries as its
// `workflowData`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx {

// Written in the key order name, description, triggerTypes, manualInputSchema,
// connections; `disabled` is never written, the two optional fields are left
// out when absent.
struct WorkflowCapabilitySummary {
    bool disabled = false;  // true while the workflow is paused
    std::string name;
    std::string description;
    std::vector<std::string> trigger_types;
    std::optional<nlohmann::json> manual_input_schema;
    std::optional<std::vector<nlohmann::json>> connections;

    bool operator==(const WorkflowCapabilitySummary&) const = default;
};

VLX_JSON_RECORD(WorkflowCapabilitySummary);

}  // namespace vlx
