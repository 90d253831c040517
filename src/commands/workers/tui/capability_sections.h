// What the Capability screen shows, as styled lines: the heading (name, type, status), the
// rule, and the section of the capability's kind (sync statistics and health, OAuth connection,
// recent runs, webhook URL), with the screen's key hints. Drawing is draw_capabilities.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/workers/tui/app.h"
#include "commands/workers/tui/styled_text.h"

namespace vlx::workers::tui {

// `indent` blanks and `width` horizontal rules, dim.
Line rule_line(int indent, int width);

// The section of a sync or AI-connector capability; `runs` are the worker's loaded runs (or
// none) and `now_ms` the wall clock in milliseconds since the epoch.
std::vector<Line> sync_section_lines(const SyncTaskStatus* status, const std::vector<Run>& runs,
                                     std::string_view capability_key, std::string_view workspace_id, double now_ms);
// The connection state of an OAuth capability.
std::vector<Line> oauth_section_lines(const std::vector<std::pair<std::string, OauthState>>& states,
                                      std::string_view capability_key);
// The recent executions of a tool or action.
std::vector<Line> runs_section_lines(const std::vector<Run>& runs, std::string_view capability_key);
// The webhook URL.
std::vector<Line> webhook_section_lines(const Capability& capability);

// The whole content of a Capability screen, or none while the capability is not loaded (the
// screen then shows "Loading…").
struct CapabilityView {
    std::vector<Line> lines;
    HintPairs hints;
};
std::optional<CapabilityView> capability_view(const TuiApp& app, const CapabilityScreen& screen, double now_ms);

}  // namespace vlx::workers::tui
