/*
 * Asks for a choice, a yes or no, or a line of text by drawing a few lines in place and reading
 * one key at a time. Each prompt enters raw mode, styles its lines through Theme, hands them to a
 * PromptFrame and loops on next_key until a key answers or cancels. An answer replaces the drawing
 * with a single done line, while a cancel just removes it. Text from the caller or the user passes
 * through safe_display_text before it is drawn, but the value handed back is the unaltered one.
 */
#include "tui/prompt.h"

#include <algorithm>

#include <fmt/format.h>

#include "output.h"
#include "tui/terminal.h"
#include "util/display_text.h"
#include "util/utf8.h"

namespace vlx::tui {

namespace {

// Styles that vanish when the output keeps no colours.
struct Theme {
    bool colored;
    // The closing reset ends every style at once, so painted pieces are set side by side and not
    // nested.
    std::string paint(std::string_view style, std::string_view text) const {
        if (!colored) return std::string(text);
        return fmt::format("{}{}\x1b[0m", style, text);
    }
    std::string question_mark() const { return paint("\x1b[33m", "?"); }
    std::string prompt(std::string_view text) const { return paint("\x1b[1m", text); }
    std::string dim(std::string_view text) const { return paint("\x1b[2m", text); }
    std::string marker() const { return paint("\x1b[1m\x1b[32m", "❯"); }
    std::string active(std::string_view text) const { return paint("\x1b[36m", text); }
    std::string answer(std::string_view text) const { return paint("\x1b[32m", text); }
    std::string error(std::string_view text) const { return paint("\x1b[31m", text); }
    std::string check() const { return paint("\x1b[32m", "✔"); }

    // "✔ <prompt> · <answer>": the line a finished prompt leaves.
    std::string done_line(std::string_view prompt_text, std::string_view answer_text) const {
        return fmt::format("{} {} {} {}\n", check(), prompt(prompt_text), dim("·"), answer(answer_text));
    }
};

// The lines a prompt occupies, redrawn in place. Tracks how many rows lie
// between the top of the drawing and the cursor, so the next drawing can
// start where this one did.
class PromptFrame {
public:
    explicit PromptFrame(RawMode& terminal) : terminal_(terminal) {}

    // Draws `lines`; the cursor ends at `cursor` (line index and display
    // column inside that line) or at the end of the last line.
    Status draw(const std::vector<std::string>& lines,
                std::optional<std::pair<std::size_t, int>> cursor = std::nullopt) {
        // Both row calculations divide by this, so a reported width of 0 must become 1.
        int columns = std::max(1, terminal_.size().second);
        // The erase depends on the cursor row of the previous drawing, so it is built before
        // cursor_row_ changes, and it goes out in the same write as the new lines.
        std::string out = erase_sequence();
        std::vector<int> first_row;
        int row = 0;
        int end_row = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) out += "\n";
            out += lines[i];
            int width = display_width(lines[i]);
            first_row.push_back(row);
            // The row where the line's last character sits. On 80 columns a line of width 80 ends
            // on its first row (79 / 80 = 0) and one of width 81 on the next.
            end_row = row + (width == 0 ? 0 : (width - 1) / columns);
            // The rows the line takes, rounded up; an empty line still takes one.
            row += width == 0 ? 1 : (width + columns - 1) / columns;
        }
        cursor_row_ = end_row;
        if (cursor && cursor->first < lines.size()) {
            // A cursor column beyond the edge falls on a wrapped row: column 85 on 80 columns is
            // one row down, column 5.
            int target = first_row[cursor->first] + cursor->second / columns;
            int column = cursor->second % columns;
            // Terminals read a count of 0 as 1, so a move by nothing must not be sent; the same
            // holds for the column below.
            if (end_row > target) out += fmt::format("\x1b[{}A", end_row - target);
            out += "\r";
            if (column > 0) out += fmt::format("\x1b[{}C", column);
            // The next erase climbs from where the cursor really is, not from the end of the
            // drawing.
            cursor_row_ = target;
        }
        return terminal_.write(out);
    }

    // Removes the drawing; the cursor stays at its top-left corner.
    Status clear() {
        Status status = terminal_.write(erase_sequence());
        cursor_row_ = 0;
        return status;
    }

private:
    // Goes to the top-left corner of the drawing and clears from there to the end of the screen.
    // It trusts cursor_row_, so nothing else may move the cursor between two draws.
    std::string erase_sequence() const {
        std::string out;
        if (cursor_row_ > 0) out += fmt::format("\x1b[{}A", cursor_row_);
        out += "\r\x1b[J";
        return out;
    }

    RawMode& terminal_;
    int cursor_row_ = 0;
};

CliError ended(std::string why) { return CliError::io(std::move(why), nullptr); }

// The error for a key that ends a prompt without an answer, if it is one.
std::optional<CliError> cancel_error(const Key& key) {
    switch (key.kind) {
        case KeyKind::Interrupt: return ended("interrupted");
        case KeyKind::Escape: return ended("cancelled");
        case KeyKind::EndOfFile: return ended("end of input");
        default: return std::nullopt;
    }
}

Result<Key> next_key(RawMode& terminal) {
    VLX_TRY_ASSIGN(auto key, terminal.read_key());
    // A read that gives no key becomes an error, so callers have a real key whenever this
    // succeeds.
    if (!key) return ended("no key");
    // Alt with a key reaches the terminal as an escape first: a prompt takes it as Esc.
    if (key->alt) return Key::of(KeyKind::Escape);
    return std::move(*key);
}

}  // namespace

PromptTerminal standard_prompt_terminal() {
    // The colour choice is that of standard error, because the prompt is drawn there and not on
    // standard output.
    return PromptTerminal(0, std_stream_fd(StdStream::Err), color_choice(StdStream::Err) == ColorChoice::Always);
}

// The message itself becomes a cause, with the error's own cause passed along, so the reason shows
// under the caller's message.
CausePtr prompt_error_cause(const CliError& error) { return make_cause(error.message(), error.cause()); }

// ---------------------------------------------------------------------------
// Single choice

Result<std::size_t> select(const PromptTerminal& io, const SelectPrompt& prompt) {
    // Must come first: with no items, count - 1 below would wrap around to a huge index.
    if (prompt.items.empty()) return ended("no items to choose from");
    const Theme theme{io.colored_};
    std::vector<std::string> labels;
    labels.reserve(prompt.items.size());
    // Labels keep the order of the items, so an index into one is an index into the other.
    for (const auto& item : prompt.items) labels.push_back(safe_display_text(item));
    const std::string title = safe_display_text(prompt.prompt);

    // The sequence that shows the cursor is handed over before the cursor is hidden. The other
    // prompts leave the cursor visible and pass none.
    VLX_TRY_ASSIGN(RawMode terminal, RawMode::enter(io.input_fd_, io.output_fd_, std::string(kShowCursor)));
    VLX_TRY(terminal.write(kHideCursor));
    PromptFrame frame(terminal);

    const std::size_t count = labels.size();
    // A default beyond the end falls back to the last item.
    std::size_t current = std::min(prompt.default_index, count - 1);
    std::size_t offset = 0;

    while (true) {
        auto [rows, columns] = terminal.size();
        // Two rows are kept back, one of them for the title: 24 rows show up to 22 items, and a
        // tiny terminal still shows one.
        std::size_t visible = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, rows - 2)));
        if (current < offset) offset = current;
        // The window moves no further than needed: with 5 items visible from 0, going to item 7
        // gives offset 3, which shows 3 to 7.
        if (current >= offset + visible) offset = current - visible + 1;

        std::vector<std::string> lines;
        lines.push_back(fmt::format("{} {} {}", theme.question_mark(), theme.prompt(title), theme.dim("›")));
        for (std::size_t i = offset; i < offset + visible; ++i) {
            std::string label(truncate_to_width(labels[i], std::max(1, columns - 2)));
            if (i == current) {
                lines.push_back(fmt::format("{} {}", theme.marker(), theme.active(label)));
            } else {
                lines.push_back("  " + label);
            }
        }
        VLX_TRY(frame.draw(lines));

        VLX_TRY_ASSIGN(Key key, next_key(terminal));
        // A failure to clear is ignored here, since the cancel is the error the caller has to see.
        if (auto error = cancel_error(key)) {
            (void)frame.clear();
            return std::move(*error);
        }
        switch (key.kind) {
            case KeyKind::Enter:
                // Clearing leaves the cursor at the top of the drawing, so the done line takes its
                // place.
                VLX_TRY(frame.clear());
                VLX_TRY(terminal.write(theme.done_line(title, labels[current])));
                return current;
            case KeyKind::Up:
            // Single steps wrap around: up from the first item goes to the last.
            case KeyKind::BackTab: current = current == 0 ? count - 1 : current - 1; break;
            case KeyKind::Down:
            case KeyKind::Tab: current = current + 1 == count ? 0 : current + 1; break;
            case KeyKind::Home: current = 0; break;
            case KeyKind::End: current = count - 1; break;
            // Paging stops at the ends instead of wrapping. The comparison comes before the
            // subtraction because the index is unsigned: from item 3 with 10 visible it gives 0.
            case KeyKind::PageUp: current = current > visible ? current - visible : 0; break;
            case KeyKind::PageDown: current = std::min(count - 1, current + visible); break;
            case KeyKind::Char:
                if (key.text == "k") current = current == 0 ? count - 1 : current - 1;
                if (key.text == "j") current = current + 1 == count ? 0 : current + 1;
                break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// Yes or no

Result<bool> confirm(const PromptTerminal& io, std::string_view prompt, bool default_answer) {
    const Theme theme{io.colored_};
    const std::string title = safe_display_text(prompt);
    VLX_TRY_ASSIGN(RawMode terminal, RawMode::enter(io.input_fd_, io.output_fd_));
    PromptFrame frame(terminal);
    // Drawn once, before the loop, as no key changes what is shown until the answer.
    VLX_TRY(frame.draw({fmt::format("{} {} {} ", theme.question_mark(), theme.prompt(title),
                                    theme.dim(default_answer ? "(Y/n)" : "(y/N)"))}));
    while (true) {
        VLX_TRY_ASSIGN(Key key, next_key(terminal));
        if (auto error = cancel_error(key)) {
            (void)frame.clear();
            return std::move(*error);
        }
        // Empty means that the key decided nothing, which has to stay apart from a "no".
        std::optional<bool> answer;
        if (key.kind == KeyKind::Enter) answer = default_answer;
        if (key.kind == KeyKind::Char && (key.text == "y" || key.text == "Y")) answer = true;
        if (key.kind == KeyKind::Char && (key.text == "n" || key.text == "N")) answer = false;
        if (!answer) continue;
        VLX_TRY(frame.clear());
        VLX_TRY(terminal.write(theme.done_line(title, *answer ? "yes" : "no")));
        return *answer;
    }
}

// ---------------------------------------------------------------------------
// Text

namespace {

// The text being edited, as code points kept in UTF-8 pieces.
struct EditLine {
    // One entry per code point, so a single Backspace removes a whole multi-byte character.
    std::vector<std::string> chars;
    // An index into chars, from 0 to chars.size(), and neither a byte offset nor a display column.
    std::size_t cursor = 0;

    // The range is half open and not checked, so `to` must not exceed chars.size().
    std::string text(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += chars[i];
        return out;
    }
    std::string text() const { return text(0, chars.size()); }
};

bool is_printable_char(const std::string& utf8) {
    // Only the first code point is looked at, which is enough for a key that carries one
    // character.
    if (utf8.empty()) return false;
    Utf8Char ch = utf8_decode(utf8, 0);
    return ch.valid() && !is_control_code_point(ch.code_point);
}

}  // namespace

Result<std::string> input_text(const PromptTerminal& io, const InputPrompt& prompt) {
    const Theme theme{io.colored_};
    const std::string title = safe_display_text(prompt.prompt);
    std::string head = fmt::format("{} {}", theme.question_mark(), theme.prompt(title));
    if (prompt.default_value) head += " " + theme.dim("(" + safe_display_text(*prompt.default_value) + ")");
    head += " " + theme.dim("›") + " ";
    // The head stays the same while the prompt is open, so it is measured once; the cursor column
    // is counted from here.
    const int head_width = display_width(head);

    VLX_TRY_ASSIGN(RawMode terminal, RawMode::enter(io.input_fd_, io.output_fd_));
    PromptFrame frame(terminal);
    EditLine line;
    std::optional<std::string> problem;

    while (true) {
        std::string shown = safe_display_text(line.text());
        // The column comes from the displayed form of the text before the cursor, since a
        // character can be two columns wide: after a head of 12, three such characters put the
        // cursor at column 18.
        int before_cursor = display_width(safe_display_text(line.text(0, line.cursor)));
        // A trailing blank keeps the cursor on a row that exists when the
        // text ends exactly at the edge of the terminal.
        std::vector<std::string> lines{head + shown + " "};
        if (problem) lines.push_back(theme.error("✘ " + safe_display_text(*problem)));
        VLX_TRY(frame.draw(lines, std::pair<std::size_t, int>(0, head_width + before_cursor)));

        VLX_TRY_ASSIGN(Key key, next_key(terminal));
        if (auto error = cancel_error(key)) {
            (void)frame.clear();
            return std::move(*error);
        }
        switch (key.kind) {
            case KeyKind::Enter: {
                std::string value = line.text();
                // The default steps in before the checks, so it satisfies the required value but
                // must still pass validate.
                if (value.empty() && prompt.default_value) value = *prompt.default_value;
                if (value.empty() && !prompt.allow_empty) {
                    problem = "A value is required";
                    // Leaves only the switch; the loop then redraws with the message, and the
                    // typed text is kept.
                    break;
                }
                if (prompt.validate) {
                    // Assigning the result also removes an older message when the value is
                    // accepted.
                    problem = prompt.validate(value);
                    if (problem) break;
                }
                VLX_TRY(frame.clear());
                VLX_TRY(terminal.write(theme.done_line(title, safe_display_text(value))));
                return value;
            }
            case KeyKind::Char:
                // Control characters and invalid UTF-8 never enter the line.
                if (!is_printable_char(key.text)) break;
                line.chars.insert(line.chars.begin() + static_cast<std::ptrdiff_t>(line.cursor), key.text);
                ++line.cursor;
                // Typing dismisses the message; deleting or moving leaves it up until the next
                // character or Enter.
                problem.reset();
                break;
            case KeyKind::Backspace:
                if (line.cursor > 0) {
                    line.chars.erase(line.chars.begin() + static_cast<std::ptrdiff_t>(line.cursor - 1));
                    --line.cursor;
                }
                break;
            case KeyKind::Delete:
                if (line.cursor < line.chars.size()) {
                    // The cursor index stays and now points at the character that followed.
                    line.chars.erase(line.chars.begin() + static_cast<std::ptrdiff_t>(line.cursor));
                }
                break;
            case KeyKind::Left:
                if (line.cursor > 0) --line.cursor;
                break;
            case KeyKind::Right:
                if (line.cursor < line.chars.size()) ++line.cursor;
                break;
            case KeyKind::Home: line.cursor = 0; break;
            case KeyKind::End: line.cursor = line.chars.size(); break;
            case KeyKind::Control:
                if (key.text == "a") line.cursor = 0;
                if (key.text == "e") line.cursor = line.chars.size();
                // Removes only what lies before the cursor: "abcd" with the cursor at 2 becomes
                // "cd" with the cursor at 0.
                if (key.text == "u") {
                    line.chars.erase(line.chars.begin(), line.chars.begin() + static_cast<std::ptrdiff_t>(line.cursor));
                    line.cursor = 0;
                }
                break;
            default: break;
        }
    }
}

}  // namespace vlx::tui
