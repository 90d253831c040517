/*
 * Builds the table of the Workers screen in two steps: the filter's indices become pointers to the
 * list's rows, and those pointers become cells, widths and a selection. The pointers refer to the
 * list itself, so it must outlive them and must not grow or shrink between the steps. The
 * `compact` flag decides the columns of the header, the widths and the rows, and all three have to
 * agree.
 */
#include "commands/workers/tui/worker_list.h"

#include <cassert>

#include "commands/workers/tui/panels.h"
#include "tui/text.h"
#include "util/unicode_case.h"

namespace vlx::workers::tui {

using vlx::tui::Color;
using vlx::tui::Line;

std::vector<const WorkerRow*> visible_worker_rows(const std::vector<std::size_t>& indices,
                                                  const std::vector<WorkerRow>& list) {
    std::vector<const WorkerRow*> out;
    out.reserve(indices.size());
    for (std::size_t index : indices) {
        assert(index < list.size() && "filter indices come from the same list");
        // An index past the end is left out even where the assertion is compiled away, so the
        // result can be shorter than `indices`.
        if (index < list.size()) out.push_back(&list[index]);
    }
    return out;
}

Line health_cell(const RowHealth& health) {
    switch (health.state) {
        case RowHealth::State::Pending: return Line("…", styles::dim());
        case RowHealth::State::None: return Line("—", styles::dim());
        case RowHealth::State::Text: break;
    }
    // The comparisons are exact and see the raw text; only a status that matches none of them is
    // cleaned and upper-cased for display.
    if (health.text == "error") return Line("ERROR", styles::fg(Color::Red));
    if (health.text == "healthy") return Line("HEALTHY", styles::fg(Color::Green));
    if (health.text == "warning") return Line("WARNING", styles::fg(Color::Yellow));
    return Line(to_upper_unicode(vlx::tui::clean_service_text(health.text)), styles::dim());
}

std::vector<vlx::tui::Row> build_worker_rows(const std::vector<const WorkerRow*>& rows, bool compact) {
    std::vector<vlx::tui::Row> out;
    out.reserve(rows.size());
    for (const WorkerRow* row : rows) {
        Line name(vlx::tui::clean_service_text(row->worker.name));
        if (compact) {
            out.push_back(vlx::tui::Row({std::move(name), health_cell(row->health)}));
        } else {
            out.push_back(vlx::tui::Row({std::move(name),
                                         Line(vlx::tui::clean_service_text(row->worker.worker_id), styles::dim()),
                                         health_cell(row->health)}));
        }
    }
    return out;
}

WorkerTable build_worker_table(const std::vector<const WorkerRow*>& rows, std::size_t selected, bool compact) {
    using vlx::tui::Length;
    using vlx::tui::Min;
    vlx::tui::Row header = compact ? vlx::tui::Row({"NAME", "STATUS"}) : vlx::tui::Row({"NAME", "ID", "STATUS"});
    // One constraint for each cell of a row, in the same order: two when compact, three otherwise.
    std::vector<vlx::tui::Constraint> widths = compact
                                                   ? std::vector<vlx::tui::Constraint>{Min(10), Length(10)}
                                                   : std::vector<vlx::tui::Constraint>{Min(12), Length(20), Length(10)};
    vlx::tui::Table table(build_worker_rows(rows, compact), std::move(widths));
    table.header(header.style(styles::header()))
        .highlight_style(styles::selected_row())
        .highlight_symbol(std::string(kSelectionMarker))
        .column_spacing(1);
    // `selected` counts within the rows given here, not within the unfiltered list.
    return WorkerTable{std::move(table), vlx::tui::TableState{.selected = selected, .offset = 0}};
}

}  // namespace vlx::workers::tui
