// The worker table of the Workers screen: the rows that pass the filter, their cells (name, ID,
// health) and the table widget with its selection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "commands/workers/tui/app.h"
#include "tui/widgets.h"

namespace vlx::workers::tui {

// The rows at `indices` (from filter_workers over the same list), in order.
std::vector<const WorkerRow*> visible_worker_rows(const std::vector<std::size_t>& indices,
                                                  const std::vector<WorkerRow>& list);

// The STATUS cell: "…" while pending, "—" for none, ERROR / HEALTHY / WARNING in colour, any
// other status upper-cased and dim.
vlx::tui::Line health_cell(const RowHealth& health);

// One row per worker: name and status (`compact`), or name, dim ID and status.
std::vector<vlx::tui::Row> build_worker_rows(const std::vector<const WorkerRow*>& rows, bool compact);

// The table over `rows` with its header and widths, and a fresh selection state on `selected`.
struct WorkerTable {
    vlx::tui::Table table;
    vlx::tui::TableState state;
};
WorkerTable build_worker_table(const std::vector<const WorkerRow*>& rows, std::size_t selected, bool compact);

}  // namespace vlx::workers::tui
