/*
 * Splits the pane into a tab bar and a content area and draws the content of the tab it is given.
 * What a tab shows follows from the load state of its data: a spinner while not loaded, the error
 * text after a failure, a short notice when empty, and a table or text otherwise. The states have
 * to be tested in that order, because the loaded value is then dereferenced without a null check.
 * Both tables take their widths and their styling from the same two helpers, so the room set aside
 * for the selection marker and column gaps matches what is drawn.
 */
#include "commands/workers/tui/draw_detail.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "commands/workers/tui/detail_pane.h"
#include "util/display_text.h"

namespace vlx::workers::tui {

namespace {

using vlx::tui::Alignment;
using vlx::tui::Color;
using vlx::tui::Direction;
using vlx::tui::Length;
using vlx::tui::Min;
using vlx::tui::Rect;
using vlx::tui::Style;

constexpr std::uint8_t kAllModifiers =
    vlx::tui::kBold | vlx::tui::kDim | vlx::tui::kItalic | vlx::tui::kUnderlined | vlx::tui::kReversed;

constexpr int kColumnSpacing = 1;

// The widths of a table whose column `flexible` takes the room left over, at least the
// minimum given for it, next to fixed columns. When the room is short the fixed columns give
// way first, the last one first, so the name column stays readable on a narrow pane.
std::vector<vlx::tui::Constraint> fitted_widths(int area_width, bool gutter, std::span<const int> widths,
                                                std::size_t flexible) {
    // The marker takes room only when the caller says there is a gutter, and n columns have n - 1
    // gaps. Three columns in an area 14 wide without a gutter leave 12 for the cells.
    int room = area_width - (gutter ? static_cast<int>(text_display_width(kSelectionMarker)) : 0) -
               kColumnSpacing * static_cast<int>(widths.size() - 1);
    std::vector<int> sizes(widths.begin(), widths.end());
    int wanted = std::accumulate(sizes.begin(), sizes.end(), 0);
    std::vector<vlx::tui::Constraint> out;
    if (wanted <= room) {
        // With enough room the flexible column gets a minimum instead of a fixed length, so it can
        // grow into what is left over.
        for (std::size_t i = 0; i < sizes.size(); ++i) out.push_back(i == flexible ? Min(sizes[i]) : Length(sizes[i]));
        return out;
    }
    // Room can be negative on a very narrow pane. Counting it as zero keeps the excess from
    // exceeding the sum of the widths.
    int excess = wanted - std::max(room, 0);
    // With widths 10, 5 and 5, room for 12 and column 0 flexible, the excess is 8: the last column
    // drops to 0, the middle one to 2, and column 0 keeps its 10.
    for (std::size_t i = sizes.size(); i-- > 0 && excess > 0;) {
        if (i == flexible) continue;
        int cut = std::min(sizes[i], excess);
        sizes[i] -= cut;
        excess -= cut;
    }
    // Whatever the fixed columns could not absorb comes out of the flexible one, down to zero at
    // the least.
    sizes[flexible] = std::max(sizes[flexible] - excess, 0);
    for (int size : sizes) out.push_back(Length(size));
    return out;
}

vlx::tui::Table styled_table(vlx::tui::Table table, std::span<const std::string_view> titles) {
    vlx::tui::Row header;
    for (std::string_view title : titles) header.cells.emplace_back(std::string(title));
    table.header(std::move(header.style(styles::header())))
        .highlight_style(styles::selected_row())
        .highlight_symbol(std::string(kSelectionMarker))
        .column_spacing(kColumnSpacing);
    return table;
}

// The row in the middle of an area, as wide as the area.
Rect middle_row(const Rect& area) { return Rect{area.x, area.y + area.height / 2, area.width, 1}; }

void draw_centered(vlx::tui::Buffer& buf, const Rect& row, const Line& line) {
    vlx::tui::draw_aligned_line(buf, row, line, Alignment::Center);
}

// The spinner frame is picked by `ticks` alone, so it moves on only when the caller passes a
// higher count.
void draw_loading(vlx::tui::Buffer& buf, const Rect& area, std::uint64_t ticks, std::string_view text) {
    draw_centered(buf, middle_row(area),
                  Line(std::string(spinner_frame(ticks)) + " " + std::string(text), styles::dim()));
}

void draw_tab_bar(vlx::tui::Buffer& buf, const Rect& area, DetailTab tab) {
    std::vector<Line> titles;
    for (std::string_view title : kDetailTabTitles) titles.emplace_back(std::string(title));
    // Modifiers are removed before dim or bold is added; in the other order the removal would take
    // the new one away again.
    Style bar = Style{}.fg(Color::Reset).bg(Color::Reset).remove_modifier(kAllModifiers).dim();
    Style selected = Style{}.fg(Color::Black).bg(Color::White).remove_modifier(kAllModifiers).bold();
    // The tab's enum value is used as the index of the highlighted title, so the order of
    // DetailTab has to match that of kDetailTabTitles.
    vlx::tui::Tabs(std::move(titles), static_cast<std::size_t>(tab))
        .style(bar)
        .highlight_style(selected)
        .divider("│")
        .render(buf, area);
}

void draw_overview(vlx::tui::Buffer& buf, WorkerDetailState& detail, const Rect& area, std::uint64_t ticks) {
    auto [info, capabilities] = vlx::tui::split2(area, Direction::Vertical, {Length(5), Min(3)});
    vlx::tui::Paragraph(worker_info_lines(detail.worker)).render(buf, info);
    // The area by copy: clang 14 cannot capture a structured binding.
    auto top_left = [&buf, at = capabilities](const Line& line) {
        vlx::tui::draw_line(buf, at.x, at.y, line, at.width);
    };
    if (std::holds_alternative<NotLoaded>(detail.capabilities)) {
        top_left(Line(std::string(spinner_frame(ticks)) + " Loading capabilities…", styles::dim()));
    } else if (const auto* failed = std::get_if<LoadFailed>(&detail.capabilities)) {
        top_left(Line(service_text(failed->message), styles::error()));
    } else if (const auto* list = loaded(detail.capabilities); list->empty()) {
        top_left(Line("No capabilities found.", styles::dim()));
    } else {
        constexpr std::array<int, 3> kWidths = {kCapabilityNameMin, kCapabilityTypeWidth, kCapabilityStatusWidth};
        // The gutter has to follow the table's selection, or the fitted widths would be off by the
        // width of the marker.
        bool gutter = detail.capabilities_table.selected.has_value();
        // Only the rows in view are made, each from its capability decoded then.
        auto row = [list, &detail](std::size_t i) {
            // A capability that cannot be decoded becomes an empty row. The rows after it keep
            // their index, so the selection still points at the same entry of the list.
            Result<Capability> capability = list->at(i);
            return capability ? capability_row(*capability, detail.sync_status) : vlx::tui::Row();
        };
        // Column 0, the name, is the flexible one. The row function refers to the list and the
        // detail, so both have to stay unchanged until render returns.
        styled_table(vlx::tui::Table(list->size(), row, fitted_widths(capabilities.width, gutter, kWidths, 0)),
                     kCapabilityHeader)
            .render(buf, capabilities, detail.capabilities_table);
    }
}

void draw_runs(vlx::tui::Buffer& buf, WorkerDetailState& detail, const Rect& area, std::uint64_t ticks) {
    if (std::holds_alternative<NotLoaded>(detail.runs)) return draw_loading(buf, area, ticks, "Loading runs…");
    if (const auto* failed = std::get_if<LoadFailed>(&detail.runs)) return draw_load_error(buf, area, failed->message);
    if (loaded(detail.runs)->empty())
        return draw_centered(buf, middle_row(area), Line("No runs found.", styles::dim()));

    Rect table_area = area;
    // An empty filter text counts as present, so the filter line takes the bottom row as soon as
    // typing starts, before the first character.
    if (detail.run_filter.text) {
        auto [table_part, filter_part] = vlx::tui::split2(area, Direction::Vertical, {Min(1), Length(1)});
        table_area = table_part;
        vlx::tui::draw_line(buf, filter_part.x, filter_part.y, run_filter_line(detail.run_filter), filter_part.width);
    }
    // The filter gives pointers instead of copies, so the runs must stay in place until the rows
    // are built from them.
    std::vector<const Run*> shown = filter_runs(detail.runs, detail.run_filter.text);
    // There are runs, but none match. The filter line is already drawn by now, so the text that
    // hides them stays in view.
    if (shown.empty()) return draw_centered(buf, middle_row(table_area), Line("No matching runs.", styles::dim()));
    bool gutter = detail.runs_table.selected.has_value();
    styled_table(
        vlx::tui::Table(build_run_rows(shown), fitted_widths(table_area.width, gutter, kRunWidths, kRunNameColumn)),
        kRunHeader)
        .render(buf, table_area, detail.runs_table);
}

void draw_env(vlx::tui::Buffer& buf, WorkerDetailState& detail, const Rect& area, std::uint64_t ticks) {
    if (std::holds_alternative<NotLoaded>(detail.secrets)) {
        return draw_loading(buf, area, ticks, "Loading environment variables…");
    }
    if (const auto* failed = std::get_if<LoadFailed>(&detail.secrets))
        return draw_load_error(buf, area, failed->message);
    const auto& secrets = *loaded(detail.secrets);
    if (secrets.empty()) {
        Rect middle = middle_row(area);
        draw_centered(buf, middle, Line("No environment variables found.", styles::dim()));
        // One blank row separates the notice from the hint. In an area five rows high they land on
        // rows 2 and 4, counted from 0; with four rows the hint would fall below the area and is
        // left out.
        Rect hint{middle.x, middle.y + 2, middle.width, 1};
        if (hint.y < area.bottom()) draw_centered(buf, hint, env_hint_line());
        return;
    }
    vlx::tui::Paragraph(env_lines(secrets)).scroll(detail.env_scroll).render(buf, area);
}

}  // namespace

void draw_load_error(vlx::tui::Buffer& buf, const Rect& area, std::string_view message) {
    // Clipping to the area decides how much is shown: a single row has space for the message
    // alone, and an area without rows draws nothing.
    Rect lines = Rect{area.x, area.y + area.height / 2, area.width, 2}.intersection(area);
    if (lines.empty()) return;
    draw_centered(buf, Rect{lines.x, lines.y, lines.width, 1}, Line(service_text(message), styles::error()));
    if (lines.height > 1)
        draw_centered(buf, Rect{lines.x, lines.y + 1, lines.width, 1}, Line("Press r to retry", styles::dim()));
}

void draw_worker_detail(vlx::tui::Buffer& buf, WorkerDetailState& detail, const Rect& area, DetailTab tab,
                        std::uint64_t ticks) {
    auto [tabs, content] = vlx::tui::split2(area, Direction::Vertical, {Length(2), Min(1)});
    draw_tab_bar(buf, tabs, tab);
    switch (tab) {
        case DetailTab::Overview: draw_overview(buf, detail, content, ticks); break;
        case DetailTab::Runs: draw_runs(buf, detail, content, ticks); break;
        case DetailTab::Env: draw_env(buf, detail, content, ticks); break;
    }
}

}  // namespace vlx::workers::tui
