// What the worker detail pane shows, as styled lines and table rows: the Overview information
// block and capabilities table, the Runs table and its filter line, the Env list. Drawing them
// into the pane is draw_detail.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/workers/tui/app.h"
#include "commands/workers/tui/styled_text.h"

namespace vlx::workers::tui {

// The tabs of the pane, in order.
inline constexpr std::array<std::string_view, 3> kDetailTabTitles = {"Overview", "Runs", "Env"};

// The spinner frame for a tick count (one frame per 100 ms tick).
std::string_view spinner_frame(std::uint64_t ticks);

// Two blanks, the label padded to 15 columns (label style), then the value.
Line labeled_line(std::string_view label, std::string_view value);

// The Overview tab's information lines: worker ID, created, updated, updated by.
std::vector<Line> worker_info_lines(const Worker& worker);

// Capabilities table: header, column widths (NAME takes the rest, at least its minimum) and
// one row per capability with its type and sync status.
inline constexpr std::array<std::string_view, 3> kCapabilityHeader = {"NAME", "TYPE", "STATUS"};
inline constexpr int kCapabilityNameMin = 12;
inline constexpr int kCapabilityTypeWidth = 10;
inline constexpr int kCapabilityStatusWidth = 18;
vlx::tui::Row capability_row(const Capability& capability, const LoadState<std::vector<SyncTaskStatus>>& sync_status);

// The status cell of one capability: "—" without a sync-status entry, "PAUSED" when disabled,
// else the status upper-cased, coloured by status.
Span capability_status_cell(const Capability& capability, const LoadState<std::vector<SyncTaskStatus>>& sync_status);

// Runs table: header, widths (NAME takes the rest, at least 12) and one row per shown run.
inline constexpr std::array<std::string_view, 6> kRunHeader = {"RUN ID", "NAME", "ACTOR", "EXIT", "STARTED", "ENDED"};
inline constexpr std::array<int, 6> kRunWidths = {20, 12, 24, 6, 20, 20};
inline constexpr std::size_t kRunNameColumn = 1;
std::vector<vlx::tui::Row> build_run_rows(const std::vector<const Run*>& runs);

// The run filter's line: " / ", the text, then the cursor while editing or the clear hint.
Line run_filter_line(const TextFilter& filter);

// The Env tab's list of variables with its header and hint.
std::vector<Line> env_lines(const std::vector<Secret>& secrets);
// The hint line under the variables (also under "No environment variables found.").
Line env_hint_line();

}  // namespace vlx::workers::tui
