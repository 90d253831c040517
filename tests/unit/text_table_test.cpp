// The display-column table and the plain-line helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/display_text.h"
#include "util/text_table.h"

namespace {

using vlx::TextTable;
using vlx::TextTableStyle;

// Checks, byte for byte, how text is measured and scrubbed for a terminal and how tables are laid
// out from it. Cells are scrubbed, each column takes the width of its widest measured cell, and
// two spaces part the columns. A table can be rendered as one string, written in pieces, or fed by
// a row source, and all three must give the same bytes. The row source is asked for each row
// twice, first to measure and then to write, so it has to give the same cells both times.
TEST(DisplayText, WidthsAndScrubbing) {
    struct Case {
        std::string text;
        std::size_t width;
    };
    for (const Case& c : std::vector<Case>{{"abc", 3},
                                           {"東京", 4},     // wide
                                           {"e\u0301", 1},  // combining mark
                                           {"a\tb\nc", 3},  // controls take no column
                                           {"\xff", 1},     // an invalid byte shows as one
                                           {"😀x", 3}}) {
        EXPECT_EQ(vlx::text_display_width(c.text), c.width) << c.text;
    }
    // The letter takes one column and the next character needs two, so it is left out whole and
    // the result is one column short of the limit.
    EXPECT_EQ(vlx::truncate_to_display_width("a東京", 2), "a");
    // Each control character or invalid byte becomes one U+FFFD, and the two bytes c2 9b count as
    // a single control. What followed the escape stays as plain text.
    EXPECT_EQ(vlx::safe_display_text("a\x1b[2Jb\x7f\xc2\x9b\xff"), "a\uFFFD[2Jb\uFFFD\uFFFD\uFFFD");
    // A carriage return is replaced even here, since it would move the cursor back over text
    // already written.
    EXPECT_EQ(vlx::safe_display_text("a\nb\tc\rd", vlx::KeptControls::LineFeedAndTab), "a\nb\tc\uFFFDd");
    EXPECT_FALSE(vlx::needs_display_scrub("plain ünïcode"));
}

TEST(TextTable, PadsByDisplayColumnsAndLeavesTheLastCellAlone) {
    TextTable table({"NAME", "KIND", "NOTE"});
    table.add_row({"東京", "city", "capital "});
    // Zoë is followed by nine spaces: one to fill the column to 4, two for the gap, four for the
    // empty KIND cell and two for the next gap. The empty last cell adds none.
    table.add_row({"Zoë", "", ""});
    table.add_row({"x"});  // a short row
    EXPECT_EQ(table.render(), "NAME  KIND  NOTE\n"
                              "東京  city  capital \n"
                              "Zoë         \n"
                              "x\n");
    // Counted in display columns; the same cell is six bytes long in UTF-8.
    EXPECT_EQ(table.column_width(0), 4u);
}

TEST(TextTable, ScrubsCellsKeepsChosenControlsAndAlignsAfterMultiLineCells) {
    TextTableStyle style;
    style.keep_controls = vlx::KeptControls::LineFeedAndTab;
    TextTable table({"A", "B"}, style);
    // The cell is measured line by line, so the column is 11 wide for "longer line" and not 14 for
    // both lines together. The second column starts after 11 + 2 = 13 columns.
    table.add_row({"one\nlonger line", "b"});
    table.add_row({"\x1b]8;;x\x07", "c\r"});
    EXPECT_EQ(table.render(), "A            B\n"
                              "one\nlonger line  b\n"
                              "\uFFFD]8;;x\uFFFD      c\uFFFD\n");
}

TEST(TextTable, MinimumWidthsNoHeaderAndTheFillCap) {
    TextTable table;
    // The cell takes 2 of 6 columns, so four spaces of fill and two of gap follow it.
    table.set_min_width(0, 6);
    table.add_row({"ab", "c"});
    EXPECT_EQ(table.render(), "ab      c\n");

    TextTableStyle style;
    // Without the cap the header and the short row would be filled to 8 columns. With it, "a" gets
    // two spaces of fill and two of gap, and columns after a wide cell no longer line up.
    style.max_fill = 3;
    TextTable capped({"H", "I"}, style);
    capped.add_row({"abcdefgh", "1"});
    capped.add_row({"a", "2"});
    // The wide cell is written whole; the others are filled only to the cap.
    EXPECT_EQ(capped.render(), "H    I\nabcdefgh  1\na    2\n");
}

TEST(TextTable, WritesInPiecesAndStopsAtTheFirstFailure) {
    TextTable table({"N"});
    // Enough rows that the output cannot fit in one piece, which both halves of the test need.
    for (int i = 0; i < 20000; ++i) table.add_row({"row " + std::to_string(i), "x"});
    std::string joined;
    int pieces = 0;
    ASSERT_TRUE(table.write_to([&](std::string_view piece) -> vlx::Status {
        ++pieces;
        joined += piece;
        return {};
    }));
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(joined, table.render());

    int calls = 0;
    auto status = table.write_to([&](std::string_view) -> vlx::Status {
        ++calls;
        return vlx::CliError::other("full");
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "full");
    // The same table gave several pieces above, so a single call shows that writing ended with the
    // failure.
    EXPECT_EQ(calls, 1);
}

TEST(TextTable, RowsFromASourceGiveTheBytesOfAddedRows) {
    using Cells = std::vector<std::string>;
    TextTableStyle lines;
    lines.keep_controls = vlx::KeptControls::LineFeedAndTab;
    TextTableStyle kelt{.keep_controls = vlx::KeptControls::LineFeedAndTab,
                        .fill_last = true,
                        .measure_lines = false,
                        .header_sets_columns = true};
    TextTableStyle capped;
    capped.max_fill = 3;
    struct Case {
        Cells header;
        TextTableStyle style;
        std::vector<Cells> rows;
    };
    // The rows include ones shorter and longer than the header, an empty one, a table without a
    // header and one without rows. The long cells are at or above 65536 bytes, and one ends in a
    // control character that has to be scrubbed.
    const std::vector<Case> cases = {
        {{"NAME", "KIND", "NOTE"}, {}, {{"東京", "city", "capital "}, {"Zoë", "", ""}, {"x"}}},
        {{"A", "B"}, lines, {{"one\nlonger line", "b"}, {"\x1b]8;;x\x07", "c\r"}}},
        {{"A"}, kelt, {{"a", "long", "b"}, {"abc\tx", "c"}, {}}},
        {{"H", "I"}, capped, {{"abcdefgh", "1"}, {"a", "2"}}},
        // Cells of a piece or more are handed on as they stand, under a column and beyond it.
        {{"A", "B"}, kelt, {{std::string(70000, 'x'), "b", std::string(70000, 'y').append("\x01"), "z"}, {"c"}}},
        {{"A", "B"}, {}, {{"a", std::string("\xe6\x9d\xb1").append(65536, 'x')}, {std::string(65536, 'w'), "d"}}},
        {{}, {}, {{"ab", "c"}}},
        {{"N"}, {}, {}},
    };
    for (const Case& c : cases) {
        // A row added before the source's rows comes first.
        TextTable sourced(c.header, c.style);
        sourced.add_row({"first"});
        TextTable expected(c.header, c.style);
        expected.add_row({"first"});
        for (const Cells& row : c.rows) expected.add_row(row);
        std::string joined;
        int made = 0;
        ASSERT_TRUE(sourced.write_rows_to(
            c.rows.size(),
            [&](std::size_t i) -> vlx::Result<Cells> {
                ++made;
                return c.rows[i];
            },
            [&](std::string_view piece) -> vlx::Status {
                joined += piece;
                return {};
            }));
        EXPECT_EQ(joined, expected.render());
        // The row added by hand does not come from the source and is not counted. With no rows the
        // source is not called at all.
        EXPECT_EQ(made, static_cast<int>(2 * c.rows.size()));  // once to measure, once to write
        // Only when the header sets the columns can cells beyond it be left out of measuring.
        // Otherwise they have columns of their own, whose widths would be lost.
        if (!c.style.header_sets_columns) continue;

        // Measured without the cells beyond the header, the table writes the same.
        TextTable measured_apart(c.header, c.style);
        measured_apart.add_row({"first"});
        // Named, not written in the call, because its address is passed and it has to live until
        // the call returns.
        const TextTable::RowSource under_header = [&](std::size_t i) -> vlx::Result<Cells> {
            Cells cells = c.rows[i];
            // The guard keeps resize from adding empty cells to a row shorter than the header.
            if (cells.size() > c.header.size()) cells.resize(c.header.size());
            return cells;
        };
        std::string apart;
        ASSERT_TRUE(measured_apart.write_rows_to(
            c.rows.size(), [&](std::size_t i) -> vlx::Result<Cells> { return c.rows[i]; },
            [&](std::string_view piece) -> vlx::Status {
                apart += piece;
                return {};
            },
            &under_header));
        EXPECT_EQ(apart, expected.render());
    }

    // A row that cannot be made while measuring writes nothing.
    TextTable table({"N"});
    int writes = 0;
    auto status = table.write_rows_to(
        3,
        [](std::size_t i) -> vlx::Result<Cells> {
            // Fails on the last of three rows. Rows 0 and 1 are fine, so the zero writes below
            // show that all rows are measured before the first piece goes out.
            if (i == 2) return vlx::CliError::other("bad row");
            return Cells{"ok"};
        },
        [&](std::string_view) -> vlx::Status {
            ++writes;
            return {};
        });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "bad row");
    EXPECT_EQ(writes, 0);
}

TEST(PlainLine, OnlyTabsAndLineBreaksBecomeSpaces) {
    std::string out;
    // Tabs part the fields, so a tab inside a field would add a column. Each such character
    // becomes its own space, which is why "\r\n" gives two. The empty last field still has its tab
    // before it, and escape sequences pass unchanged.
    vlx::append_plain_line(out, {"a\tb", "c\r\nd", "\x1b[0m", ""});
    EXPECT_EQ(out, "a b\tc  d\t\x1b[0m\t\n");
    EXPECT_EQ(vlx::plain_field("x\ny"), "x y");
}

}  // namespace
