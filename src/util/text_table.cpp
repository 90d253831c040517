/*
 * Lays out cells in columns by measuring first and writing after: each cell is scrubbed, then
 * widens its column in widths_, and put_line later pads to those widths. Stored rows are measured
 * as they are added, while rows made on demand are measured in a first pass and made again for the
 * second. Output gathers in a buffer that goes to the sink once it holds kPieceSize bytes, so a
 * large answer need not be held whole. The plain and label lines further down use no column
 * widths.
 */
#include "util/text_table.h"

#include <algorithm>

#include "util/display_text.h"

namespace vlx {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

// The widest line of a cell, and the width of its last line.
struct CellWidth {
    std::size_t widest = 0;
    std::size_t last = 0;
};

CellWidth cell_width(std::string_view cell, bool lines) {
    if (!lines) {
        std::size_t whole = text_display_width(cell);
        return {whole, whole};
    }
    CellWidth w;
    std::size_t start = 0;
    while (true) {
        std::size_t end = cell.find('\n', start);
        // For the final line `end` is npos, which substr takes as the rest of the cell. A cell
        // "abc\n" ends in an empty line: widest 3, last 0.
        std::size_t line = text_display_width(cell.substr(start, end == std::string_view::npos ? end : end - start));
        w.widest = std::max(w.widest, line);
        w.last = line;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return w;
}

void scrub(std::string& cell, KeptControls keep) {
    if (needs_display_scrub(cell, keep)) cell = safe_display_text(cell, keep);
}

}  // namespace

TextTable::TextTable(std::vector<std::string> header, TextTableStyle style)
    : style_(std::move(style)), header_(std::move(header)) {
    for (std::size_t i = 0; i < header_.size(); ++i) {
        // Scrubbing comes before measuring because a replaced control character can change the
        // width.
        scrub(header_[i], style_.keep_controls);
        measure(i, header_[i]);
    }
}

void TextTable::set_min_width(std::size_t column, std::size_t width) {
    // Columns come into being as they are first measured, so rows may be longer than the header or
    // than each other. A width only grows.
    if (widths_.size() <= column) widths_.resize(column + 1, 0);
    widths_[column] = std::max(widths_[column], width);
}

void TextTable::measure(std::size_t column, std::string_view cell) {
    if (style_.header_sets_columns && column >= header_.size()) return;
    set_min_width(column, cell_width(cell, style_.measure_lines).widest);
}

void TextTable::add_row(std::vector<std::string> cells) {
    measure_row(cells);
    rows_.push_back(std::move(cells));
}

void TextTable::measure_row(std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        scrub(cells[i], style_.keep_controls);
        measure(i, cells[i]);
    }
}

std::size_t TextTable::column_width(std::size_t column) const { return column < widths_.size() ? widths_[column] : 0; }

void TextTable::append_line(std::string& out, const std::vector<std::string>& cells) const {
    (void)put_line(out, cells, nullptr);
}

Status TextTable::put_line(std::string& out, const std::vector<std::string>& cells,
                           const std::function<Status(std::string_view)>* sink) const {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += style_.separator;
        // Only rows made on demand come with a sink; append_line passes none, so a long stored
        // cell is copied into the buffer.
        if (sink != nullptr && cells[i].size() >= kPieceSize) {
            // A long cell goes on as it stands, after what waits.
            if (!out.empty()) VLX_TRY((*sink)(out));
            // Emptied so that what was just sent is not sent again; the fill after the long cell
            // and the rest of the line start the buffer afresh.
            out.clear();
            VLX_TRY((*sink)(cells[i]));
        } else {
            out += cells[i];
        }
        // The last cell gets no fill, so lines carry no padding at their end unless fill_last asks
        // for it.
        if (i + 1 == cells.size() && !style_.fill_last) break;
        const std::size_t width = std::min(column_width(i), style_.max_fill);
        if (width == 0) continue;
        const std::size_t used = cell_width(cells[i], style_.measure_lines).last;
        // The fill continues the cell's last line: "ab\nc" in a column 5 wide has `used` 1 and
        // gets 4 spaces. A cell wider than max_fill gets none.
        if (used < width) out.append(width - used, ' ');
    }
    out += '\n';
    return {};
}

std::string TextTable::render() const {
    std::string out;
    (void)write_to([&out](std::string_view piece) -> Status {
        out += piece;
        return {};
    });
    return out;
}

Status TextTable::write_to(const std::function<Status(std::string_view)>& sink) const {
    return write_lines(0, nullptr, sink);
}

Status TextTable::write_rows_to(std::size_t count, const RowSource& row,
                                const std::function<Status(std::string_view)>& sink, const RowSource* measured) {
    const RowSource& first = measured != nullptr ? *measured : row;
    for (std::size_t i = 0; i < count; ++i) {
        // This pass keeps only the widths, so `row` must give the same cells again when writing,
        // or wider ones would break the alignment.
        VLX_TRY_ASSIGN(std::vector<std::string> cells, first(i));
        measure_row(cells);
    }
    return write_lines(count, &row, sink);
}

Status TextTable::write_lines(std::size_t count, const RowSource* row,
                              const std::function<Status(std::string_view)>& sink) const {
    std::string buffer;
    auto flush = [&]() -> Status {
        // Tested between lines, so a piece can exceed kPieceSize by part of a line.
        if (buffer.size() < kPieceSize) return {};
        VLX_TRY(sink(buffer));
        buffer.clear();
        return {};
    };
    if (!header_.empty() || style_.header_sets_columns) append_line(buffer, header_);
    for (const auto& cells : rows_) {
        append_line(buffer, cells);
        VLX_TRY(flush());
    }
    for (std::size_t i = 0; i < count; ++i) {
        VLX_TRY_ASSIGN(std::vector<std::string> cells, (*row)(i));
        // The rows are made anew in this pass, so the scrubbing done while measuring does not
        // carry over.
        for (std::string& cell : cells) scrub(cell, style_.keep_controls);
        VLX_TRY(put_line(buffer, cells, &sink));
        VLX_TRY(flush());
    }
    if (!buffer.empty()) VLX_TRY(sink(buffer));
    return {};
}

std::string plain_field(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

namespace {

template <class Range>
void append_plain(std::string& out, const Range& values) {
    // A line far longer than the room left (one cell of the whole answer) gets its own room at
    // once, not twice its size by doubling.
    std::size_t size = out.size() + 1;
    // One byte per value covers its tab or the line feed.
    for (std::string_view value : values) size += value.size() + 1;
    // With 90 bytes held and a capacity of 100, a value of 29 bytes makes `size` 121 and doubling
    // wins with 200; a value of 1000 makes it 1092, which is reserved as is. Keeping the doubling
    // stops many short lines from reallocating each time.
    if (size > out.capacity()) out.reserve(std::max(size, 2 * out.capacity()));
    bool first = true;
    for (std::string_view value : values) {
        if (!first) out += '\t';
        first = false;
        // Only the bytes just added are scanned, so the tabs between values survive.
        std::size_t start = out.size();
        out += value;
        for (std::size_t i = start; i < out.size(); ++i) {
            char& c = out[i];
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        }
    }
    out += '\n';
}

}  // namespace

void append_plain_line(std::string& out, std::span<const std::string> values) { append_plain(out, values); }

void append_plain_line(std::string& out, std::initializer_list<std::string_view> values) { append_plain(out, values); }

Status write_lines_to(std::size_t count, const std::function<Status(std::string&, std::size_t)>& append,
                      const std::function<Status(std::string_view)>& sink) {
    std::string buffer;
    for (std::size_t i = 0; i < count; ++i) {
        VLX_TRY(append(buffer, i));
        // Tested after a whole line is appended, so no line is split between pieces.
        if (buffer.size() >= kPieceSize) {
            VLX_TRY(sink(buffer));
            buffer.clear();
        }
    }
    if (!buffer.empty()) return sink(buffer);
    return {};
}

void append_label_line(std::string& out, std::string_view label, std::size_t width, std::string_view value) {
    out += label;
    // Counts bytes, not display columns; a label of `width` bytes or more is followed directly by
    // the value.
    if (label.size() < width) out.append(width - label.size(), ' ');
    out += safe_display_text(value);
    out += '\n';
}

}  // namespace vlx
