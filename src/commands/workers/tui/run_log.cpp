/*
 * Turns a run and its log text into the styled lines of the run-log screen: the summary fields, a
 * rule, then a placeholder or the log itself. Two kinds of cutting are at work: the limit error is
 * wrapped at white space and measured in characters, while log lines are cut by bytes without
 * regard to words. The summary is built first because its length decides how many log lines are
 * still wanted.
 */
#include "commands/workers/tui/run_log.h"

#include "commands/workers/tui/capability_sections.h"
#include "status.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::workers::tui {

namespace {

using vlx::tui::Color;
using vlx::tui::Style;

// Columns taken by a summary label such as "  Error    " (2 + 5 + 4 = 11); the further rows of an
// error are indented by as much, so that they line up under the first.
constexpr std::size_t kErrorLabelWidth = 11;

void cut_line(const std::string& line, std::size_t width, std::vector<std::string>& out) {
    if (width == 0 || line.size() <= width) {
        out.push_back(line);
        return;
    }
    std::size_t start = 0;
    while (start < line.size()) {
        // The cut is tentative and moves back until it falls on the first byte of a character.
        // With width 4, "abc" followed by a two-byte character would be cut at byte 4, inside that
        // character, so the cut moves to 3.
        std::size_t end = start + width;
        if (end >= line.size()) {
            end = line.size();
        } else {
            while (end > start && utf8_is_continuation(line[end])) --end;
            if (end == start) {  // one character wider than the width: it stands alone
                // Taking the whole character also guarantees progress: an empty piece would leave
                // `start` where it was and the loop would not end.
                end = start + 1;
                while (end < line.size() && utf8_is_continuation(line[end])) ++end;
            }
        }
        out.push_back(line.substr(start, end - start));
        start = end;
    }
}

Span label(std::string_view text) { return Span{std::string(text), styles::label()}; }

}  // namespace

HintPairs run_log_hints() { return {{"↑↓", "scroll"}, {"c", "copy"}, {"esc", "back"}, {"?", "help"}, {"q", "quit"}}; }

std::vector<std::string> wrap_error_rows(std::string_view message, std::size_t limit) {
    // Starting with one empty row means that a blank message still yields a row, so the caller's
    // label is shown.
    std::vector<std::string> rows(1);
    std::size_t row_chars = 0;
    std::size_t pos = 0;
    while (pos < message.size()) {
        // Skip white space, then take one word.
        std::string_view rest = message.substr(pos);
        std::string_view trimmed = trim_unicode_whitespace(rest);
        if (trimmed.empty()) break;
        std::size_t word_start = pos + static_cast<std::size_t>(trimmed.data() - rest.data());
        std::size_t word_end = word_start;
        while (word_end < message.size()) {
            std::string_view tail = message.substr(word_end);
            std::string_view first = utf8_first_char(tail);
            std::size_t len = first.empty() ? 1 : first.size();
            if (trim_unicode_whitespace(tail.substr(0, len)).empty()) break;
            word_end += len;
        }
        std::string_view word = message.substr(word_start, word_end - word_start);
        std::size_t word_chars = utf8_char_count(word);
        if (rows.back().empty()) {
            rows.back() = std::string(word);
            row_chars = word_chars;
        } else if (row_chars + word_chars + 1 > limit) {
            // The 1 is the blank that would join the word to the row. At limit 10, two words of 5
            // characters need 5 + 5 + 1 = 11 and go on separate rows.
            rows.emplace_back(word);
            row_chars = word_chars;
        } else {
            rows.back() += ' ';
            rows.back() += word;
            row_chars += word_chars + 1;
        }
        pos = word_end;
    }
    return rows;
}

std::vector<std::string> log_display_lines(std::string_view logs, std::size_t width, std::size_t limit) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < logs.size() && out.size() < limit) {
        std::size_t nl = logs.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? logs.size() : nl;
        std::string_view line = logs.substr(start, end - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        cut_line(vlx::tui::clean_service_text(line, true), width, out);
        // Steps over the line feed. After a final one, `start` equals the size and the loop ends
        // without an extra line.
        start = end + 1;
    }
    // One log line can give several pieces, which may overshoot the limit that the loop checks.
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::vector<Line> run_log_lines(const RunLogsScreen& screen, std::size_t width, std::size_t limit) {
    const Run& run = screen.run;
    std::vector<Line> lines;
    lines.push_back(Line{label("  Run      "), Span{service_text(run.run_id), {}}});
    lines.push_back(Line{label("  Name     "), Span{service_text(run.name), {}}});
    lines.push_back(Line{label("  Actor    "),
                         Span{run.actor_name && !run.actor_name->empty() ? service_text(*run.actor_name) : "-", {}}});
    if (run.exit_code) {
        lines.push_back(Line{label("  Exit     "), Span{exit_code_text(*run.exit_code),
                                                        Style{}.fg(*run.exit_code == 0 ? Color::Green : Color::Red)}});
    } else {
        lines.push_back(Line{label("  Exit     "), Span{"—", Style{}.fg(Color::Yellow)}});
    }
    if (std::optional<std::string> message = run.limit_error_message()) {
        // Room beside the label, hiding the parameter of the same name inside this block: a width
        // of 80 leaves 69 characters. At 11 or less it is 0, which puts each word on its own row.
        std::size_t limit = width > kErrorLabelWidth ? width - kErrorLabelWidth : 0;
        std::vector<std::string> rows = wrap_error_rows(*message, limit);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Span head = i == 0 ? label("  Error    ") : Span{std::string(kErrorLabelWidth, ' '), {}};
            lines.push_back(Line{head, Span{service_text(rows[i]), {}}});
        }
    }
    lines.push_back(Line{label("  Started  "), Span{service_text(format_timestamp(run.started_at)), {}}});
    lines.push_back(
        Line{label("  Ended    "), Span{run.ended_at ? service_text(format_timestamp(*run.ended_at)) : "running", {}}});
    lines.push_back(rule_line(2, 40));

    if (screen.loading) {
        lines.push_back(Line{Span{"  Loading logs...", styles::dim()}});
    } else if (screen.logs.empty()) {
        lines.push_back(Line{Span{"  (no logs)", styles::dim()}});
    } else {
        // What the summary has left of the limit; the test keeps the unsigned subtraction from
        // wrapping.
        std::size_t room = limit > lines.size() ? limit - lines.size() : 0;
        for (std::string& text : log_display_lines(screen.logs, width, room))
            lines.push_back(Line{Span{std::move(text), {}}});
    }
    return lines;
}

}  // namespace vlx::workers::tui
