/*
 * Draws the popups and the error screen into a cell buffer and formats the text they hold. The
 * boxed popups share one path: size a box from the frame, blank it, render a rounded block, then
 * draw their lines inside it. The error screen hands its lines to the shared message panel
 * instead. Messages, questions and labels are cleaned before they are measured, cut or wrapped.
 * Only the activity log writes state back: the scroll offset in the caller's object.
 */
#include "commands/workers/tui/overlays.h"

#include <algorithm>
#include <cstdio>

#include "commands/workers/tui/panels.h"
#include "tui/layout.h"
#include "tui/text.h"
#include "tui/widgets.h"
#include "util/display_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::workers::tui {

using vlx::tui::Color;
using vlx::tui::Line;
using vlx::tui::Rect;
using vlx::tui::Span;
using vlx::tui::Style;

namespace {

// `text` padded with blanks to `columns` display columns on the right (left-aligned) or on the
// left (right-aligned); text that is wider stays whole.
std::string align_left(std::string_view text, std::size_t columns) {
    std::string out(text);
    std::size_t width = text_display_width(out);
    if (width < columns) out.append(columns - width, ' ');
    return out;
}

std::string align_right(std::string_view text, std::size_t columns) {
    std::size_t width = text_display_width(text);
    return std::string(width < columns ? columns - width : 0, ' ') + std::string(text);
}

// The words of one line, split at runs of Unicode white space.
std::vector<std::string_view> words_of(std::string_view line) {
    // The views point into `line`, so they last only as long as the text behind it. `word_start`
    // is npos between words, so a run of blanks yields no empty words.
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t word_start = std::string_view::npos;
    while (pos < line.size()) {
        Utf8Char ch = utf8_decode(line, pos);
        bool blank = is_unicode_whitespace(ch.code_point);
        if (blank && word_start != std::string_view::npos) {
            words.push_back(line.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        } else if (!blank && word_start == std::string_view::npos) {
            word_start = pos;
        }
        pos += ch.length;
    }
    if (word_start != std::string_view::npos) words.push_back(line.substr(word_start));
    return words;
}

Rect box_in_middle(const Rect& frame, int width, int height) { return vlx::tui::centered(frame, width, height); }

}  // namespace

// Traced for "aa bb cc" and width 5: "aa" uses 2, "bb" fits because 2 + 1 + 2 is 5, "cc" would
// need 8 and starts a new line. The first word of a line is taken without a width check, so at
// width 0 each word stands alone. Empty text gives one empty line.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> out;
    while (true) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The carriage return goes before the empty check, so an empty line that ends in CR LF
        // still counts as empty and stays.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            out.emplace_back();
        } else {
            std::string current;
            std::size_t used = 0;
            bool started = false;
            for (std::string_view word : words_of(line)) {
                std::size_t w = text_display_width(word);
                if (!started) {
                    current.assign(word);
                    used = w;
                    started = true;
                } else if (used + 1 + w <= width) {
                    current += ' ';
                    current += word;
                    used += 1 + w;
                } else {
                    out.push_back(std::move(current));
                    current.assign(word);
                    used = w;
                }
            }
            if (started) out.push_back(std::move(current));
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string format_elapsed(std::chrono::milliseconds elapsed) {
    long long ms = std::max<long long>(elapsed.count(), 0);
    if (ms < 1000) return std::to_string(ms) + "ms";
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string format_age(Clock::duration age) {
    // The cast drops the fraction, so 59.9 seconds is still "59s", and a negative age shows as
    // "0s". Minutes are the largest unit: 119 seconds gives "1m" and 7200 gives "120m".
    long long seconds = std::max<long long>(std::chrono::duration_cast<std::chrono::seconds>(age).count(), 0);
    if (seconds < 60) return std::to_string(seconds) + "s";
    return std::to_string(seconds / 60) + "m";
}

void draw_error_screen(vlx::tui::Buffer& buf, const TuiApp& app, const overlay::Error& error) {
    std::vector<Line> lines;
    lines.emplace_back("Error", styles::error_heading());
    lines.emplace_back("");
    lines.emplace_back(vlx::tui::clean_service_text(error.message));
    if (error.hint) {
        lines.emplace_back("");
        lines.push_back(Line({Span("hint: ", styles::fg(Color::Cyan).bold()),
                              Span(vlx::tui::clean_service_text(*error.hint), styles::dim())}));
    }
    lines.emplace_back("");
    lines.emplace_back("Press any key to dismiss", styles::dim());
    draw_message_panel(buf, buf.area(), app.breadcrumb(), std::move(lines));
}

void draw_confirm_dialog(vlx::tui::Buffer& buf, const ConfirmAction& action) {
    Rect frame = buf.area();
    std::string question = vlx::tui::clean_service_text(action.prompt());
    // Four fifths of the frame, held between 30 and 60 columns: a frame of 50 gives 40, one of 100
    // gives 60.
    int width = std::min(std::max(frame.width * 4 / 5, 30), 60);
    // Wrapped here to the width inside the two borders, since the number of lines decides the
    // height of the box before anything is drawn.
    std::vector<std::string> question_lines = wrap_words(question, static_cast<std::size_t>(std::max(width - 2, 0)));
    // The 4 extra rows are two borders, the blank line and the answer line, so a question of two
    // lines asks for 6. The frame height less 2 caps this, and a tiny frame gives 0 instead of a
    // negative height.
    int height = std::max(std::min(static_cast<int>(question_lines.size()) + 4, frame.height - 2), 0);
    Rect box = box_in_middle(frame, width, height);
    vlx::tui::clear_area(buf, box);
    vlx::tui::Block block = vlx::tui::Block::rounded().border_style(styles::fg(Color::Yellow));
    block.render(buf, box);
    std::vector<Line> lines;
    for (std::string& text : question_lines) lines.emplace_back(std::move(text));
    lines.emplace_back("");
    lines.push_back(Line({Span("[y]", styles::bold()), Span(" yes  "), Span("[n]", styles::bold()), Span(" no")}));
    vlx::tui::Paragraph(std::move(lines)).alignment(vlx::tui::Alignment::Center).render(buf, block.inner(box));
}

void draw_help_overlay(vlx::tui::Buffer& buf, const std::vector<HelpEntry>& entries) {
    Rect frame = buf.area();
    int height = std::max(std::min(static_cast<int>(entries.size()) + 5, frame.height - 4), 0);
    int width = std::min(60, frame.width);
    Rect box = box_in_middle(frame, width, height);
    vlx::tui::clear_area(buf, box);
    vlx::tui::Block block = vlx::tui::Block::rounded().border_style(styles::fg(Color::Cyan)).title(Line(" Help "));
    block.render(buf, box);
    std::vector<Line> lines;
    lines.emplace_back("");
    for (const HelpEntry& entry : entries) {
        // The two leading blanks count toward the 20 columns, which leaves 18 for the key; a
        // longer key pushes its description to the right.
        lines.push_back(Line({Span(align_left("  " + vlx::tui::clean_service_text(entry.key), 20), styles::bold()),
                              Span(vlx::tui::clean_service_text(entry.description))}));
    }
    lines.emplace_back("");
    lines.push_back(Line("Press any key to dismiss", styles::dim()).centered());
    vlx::tui::Paragraph(std::move(lines)).render(buf, block.inner(box));
}

void draw_activity_log_overlay(vlx::tui::Buffer& buf, const TuiApp& app, overlay::ActivityLog& log) {
    Rect frame = buf.area();
    int width = std::max(std::min(frame.width - 4, 100), 0);
    int height = std::max(frame.height - 4, 0);
    Rect box{frame.x + (frame.width - width) / 2, frame.y + 2, width, height};
    vlx::tui::clear_area(buf, box);
    vlx::tui::Block block = vlx::tui::Block::rounded()
                                .border_style(styles::fg(Color::Cyan))
                                .title(Line(" Activity Log "))
                                .title_bottom(hint_line({{"↑↓", "scroll"}, {"L/Esc", "close"}}));
    block.render(buf, box);
    Rect inner = block.inner(box);
    const auto& entries = app.activity_log.entries();
    if (entries.empty()) {
        vlx::tui::draw_aligned_line(buf, Rect{inner.x, inner.y + inner.height / 2, inner.width, 1},
                                    Line("No activity yet.", styles::dim()), vlx::tui::Alignment::Center);
        return;
    }
    std::vector<Line> lines;
    // The four leading blanks stand over the two markers of each row, two columns apiece. The
    // column widths here have to match those of the rows below.
    lines.push_back(Line("    " + align_left("MTD", 6) + align_left("ACTION", 35) + align_right("STATUS", 6) + "  " +
                             align_right("TIME", 5) + "  AGO",
                         styles::header()));
    // One row is kept for the header and one for the error line that the highlighted entry may
    // add, so that line still fits when the entry is the last one shown.
    auto rows = static_cast<std::size_t>(std::max(inner.height - 2, 0));
    // Moves the window just far enough to hold the selection. With 10 rows, offset 0 and selection
    // 12, the offset becomes 13 - 10 = 3 and entries 3 to 12 show; a selection above the window
    // becomes its first row.
    if (log.selected < log.offset) {
        log.offset = log.selected;
    } else if (log.selected >= log.offset + rows) {
        log.offset = log.selected + 1 - std::min(rows, log.selected + 1);
    }
    Clock::time_point now = app.now();
    for (std::size_t i = log.offset; i < entries.size() && i < log.offset + rows; ++i) {
        const ActivityEntry& entry = entries[i];
        bool highlighted = i == log.selected;
        Line line;
        line.push(Span(highlighted ? "▸ " : "  ", styles::bold()));
        line.push(entry.error ? Span("✗ ", styles::fg(Color::Red)) : Span("✓ ", styles::fg(Color::Green)));
        line.push(Span(align_left(entry.method, 6), styles::fg(Color::Cyan)));
        std::string label = vlx::tui::clean_service_text(entry.label);
        // Cut to 34 columns but padded to 35, so at least one blank parts the label from the
        // status.
        line.push(Span(align_left(truncate_to_display_width(label, 34), 35)));
        Color status_color = Color::DarkGray;
        std::string status = "—";
        // A missing or zero status shows the dash. Codes outside the three ranges, such as 304,
        // keep their number in dark gray.
        if (entry.status && *entry.status != 0) {
            status = std::to_string(*entry.status);
            if (*entry.status >= 200 && *entry.status <= 299) status_color = Color::Green;
            if (*entry.status >= 400 && *entry.status <= 499) status_color = Color::Yellow;
            if (*entry.status >= 500 && *entry.status <= 599) status_color = Color::Red;
        }
        line.push(Span(align_right(status, 6), styles::fg(status_color)));
        line.push(Span("  " + align_right(format_elapsed(entry.elapsed), 5), styles::dim()));
        line.push(Span("  " + align_right(format_age(now - entry.finished_at), 3), styles::dim()));
        lines.push_back(std::move(line));
        if (highlighted && entry.error) {
            std::string error = vlx::tui::clean_service_text(*entry.error);
            auto room = static_cast<std::size_t>(std::max(inner.width - 8, 0));
            lines.push_back(
                Line("      " + std::string(truncate_to_display_width(error, room)), styles::fg(Color::Red).dim()));
        }
    }
    vlx::tui::Paragraph(std::move(lines)).render(buf, inner);
}

}  // namespace vlx::workers::tui
