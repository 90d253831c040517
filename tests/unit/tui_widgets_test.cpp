// The terminal UI's widgets, constraint layout and text cleaning, drawn into buffers and
// compared as text (continuation cells of wide characters leave no trace in the text).
#include <gtest/gtest.h>

#include "tui/layout.h"
#include "tui/text.h"
#include "tui/widgets.h"

namespace vlx::tui {
namespace {

// Each row keeps its trailing blanks and gets a newline, so expected texts must be padded to the
// full buffer width.
std::string screen_text(const Buffer& b) {
    std::string out;
    for (int row = b.area().top(); row < b.area().bottom(); ++row) out += b.row_text(row) + "\n";
    return out;
}

TEST(TuiText, CleanServiceTextRemovesEscapesAndControls) {
    struct Case {
        std::string in;
        bool multi_line;
        std::string out;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: the c of the
    // two-byte escape would otherwise become part of the escape's value.
    const Case cases[] = {
        {"\x1b[1;31mred\x1b[0m plain", false, "red plain"},
        {"title\x1b]0;owned\x07 end", false, "title end"},
        {"a\x1b"
         "cb",
         false, "ab"},  // two-byte escape
        {"bell\x07 nul", false, "bell\xef\xbf\xbd nul"},
        {"bad\xff utf8", false, "bad\xef\xbf\xbd utf8"},
        {"c1 \xc2\x9b"
         "2J",
         false,
         "c1 \xef\xbf\xbd"
         "2J"},  // C1 CSI as a character
        {"one\ntwo", false, "one\xef\xbf\xbdtwo"},
        {"one\r\ntwo\n", true, "one\ntwo\n"},
        {"lone\rcr", true,
         "lone\xef\xbf\xbd"
         "cr"},
        {"a\tb\n日\tx", true, "a       b\n日      x"},  // tab stops every 8 columns
        {"\x1b[32m✓\x1b[0m done\n", true, "✓ done\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_service_text(c.in, c.multi_line), c.out) << c.in;
}

TEST(TuiText, PrefixesKeepCharactersWhole) {
    EXPECT_EQ(prefix_within_bytes("héllo", 2), "h");  // é is two bytes: not cut in half
    EXPECT_EQ(prefix_within_bytes("héllo", 3), "hé");
    EXPECT_EQ(prefix_within_bytes("abc", 10), "abc");
    EXPECT_EQ(prefix_within_bytes("日本", 0), "");
    // Unlike the byte limit above, this one counts characters: two of them here are six bytes and
    // four columns.
    EXPECT_EQ(prefix_of_chars("日本語x", 2), "日本");
    EXPECT_EQ(prefix_of_chars("ab", 5), "ab");
    EXPECT_EQ(prefix_of_chars("e\xcc\x81x", 1), "e");  // scalars, not characters as seen
    // Width is the sum of display columns over all spans: 4 for the wide pair and 2 for the
    // letters.
    EXPECT_EQ(Line({Span{"日本"}, Span{"ab", Style{}.bold()}}).width(), 6);
}

TEST(TuiLayout, SolvesLengthsAndMinimums) {
    struct Case {
        const char* name;
        int total;
        std::vector<Constraint> constraints;
        // Spacing goes between neighbours only, not at the outer ends: 33 - 1 - 10 leaves 22 for
        // the minimum.
        int spacing;
        std::vector<int> sizes;
    };
    // Lengths are served before minimums, and a minimum is a wish rather than a floor. With 25 for
    // Min(12), Length(20) and Length(10), the minimum drops to 0, then the last length gives up 5.
    // With space to spare the minimums divide it: 11 - 3 = 8 becomes 4 and 4.
    const Case cases[] = {
        {"minimum takes the rest", 98, {Length(35), Min(40)}, 0, {35, 63}},
        {"squeezed: the minimum gives way first", 50, {Length(35), Min(40)}, 0, {35, 15}},
        {"squeezed to one row", 1, {Min(1), Length(1)}, 0, {0, 1}},
        {"then lengths, the last first", 25, {Min(12), Length(20), Length(10)}, 0, {0, 20, 5}},
        {"lengths only leave space over", 10, {Length(2), Length(3)}, 0, {2, 3}},
        {"lengths shrink last one first", 4, {Length(3), Length(3)}, 0, {3, 1}},
        {"minimums share evenly", 11, {Min(1), Length(3), Min(1)}, 0, {4, 3, 4}},
        {"spacing between parts", 33, {Min(10), Length(10)}, 1, {22, 10}},
        {"nothing", 0, {Length(2), Min(1), Length(1)}, 0, {0, 0, 0}},
        {"negative total", -5, {Min(3)}, 0, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(solve_lengths(c.total, c.constraints, c.spacing), c.sizes) << c.name;
}

TEST(TuiLayout, SplitsPlacesAndCentres) {
    // The second part starts where the first ends, 1 + 35 = 36, and takes the remaining 98 - 35 =
    // 63 columns.
    auto [list, detail] = split2(Rect{1, 1, 98, 20}, Direction::Horizontal, {Length(35), Min(40)});
    EXPECT_EQ(list, (Rect{1, 1, 35, 20}));
    EXPECT_EQ(detail, (Rect{36, 1, 63, 20}));
    auto [bar, content, line] = split3(Rect{0, 0, 10, 10}, Direction::Vertical, {Length(2), Min(1), Length(1)});
    EXPECT_EQ(bar, (Rect{0, 0, 10, 2}));
    EXPECT_EQ(content, (Rect{0, 2, 10, 7}));
    EXPECT_EQ(line, (Rect{0, 9, 10, 1}));
    std::vector<Constraint> two = {Length(2), Length(2)};
    // The two parts use 4 of 10 columns. Centring puts half of the spare 6 in front, so the first
    // starts at 3; at the end all 6 go in front, so the second starts at 6 + 2 = 8.
    EXPECT_EQ(split(Rect{0, 0, 10, 1}, Direction::Horizontal, two, Flex::Center)[0].x, 3);
    EXPECT_EQ(split(Rect{0, 0, 10, 1}, Direction::Horizontal, two, Flex::End)[1].x, 8);

    // Odd leftovers round down: (41 - 30) / 2 = 5 and (11 - 6) / 2 = 2.
    EXPECT_EQ(centered(Rect{0, 0, 41, 11}, 30, 6), (Rect{5, 2, 30, 6}));
    EXPECT_EQ(centered(Rect{0, 0, 20, 5}, 60, 15), (Rect{0, 0, 20, 5}));  // cut to the area
    // Two columns come off the width, 3 - 2 = 1. The height is too small for both margins, so it
    // becomes 0 rather than negative and y does not move.
    EXPECT_EQ(inset(Rect{0, 0, 3, 1}, 1, 1), (Rect{1, 0, 1, 0}));
}

TEST(TuiBlock, RoundedBordersAndTitlesOverBoldBase) {
    Buffer b(Rect{0, 0, 16, 4});
    Block::rounded()
        .title(Line(" Workers "))
        .title_bottom(Line({Span{" q", Style{}.dim()}, Span{" quit "}}))
        .border_style(Style{}.fg(Color::Cyan))
        .render(b, b.area());
    EXPECT_EQ(screen_text(b), "╭ Workers ─────╮\n"
                              "│              │\n"
                              "│              │\n"
                              "╰ q quit ──────╯\n");
    // The corner takes column 0 and the title's leading blank column 1, so column 2 is its first
    // letter. Bold comes from the block, as the title sets no style.
    EXPECT_EQ(b.at(2, 0).modifiers, kBold);
    EXPECT_EQ(b.at(2, 0).fg, Color::Cyan);  // the title lies on the border's style
    EXPECT_EQ(b.at(2, 3).modifiers, kBold | kDim);
    EXPECT_EQ(b.at(5, 3).modifiers, kBold);
    EXPECT_EQ(b.at(1, 1).fg, Color::Reset);  // the inside keeps its style
    EXPECT_EQ(Block::rounded().inner(b.area()), (Rect{1, 1, 14, 2}));

    Buffer narrow(Rect{0, 0, 6, 2});  // a long title is cut before the corner
    Block::rounded().title(Line(" 日本語タイトル ")).render(narrow, narrow.area());
    // Between the corners are 4 columns. The blank and 日 use 3, and since 本 needs 2 it is left out
    // whole and the border shows through in the last one.
    EXPECT_EQ(screen_text(narrow), "╭ 日─╮\n╰────╯\n");
}

TEST(TuiParagraph, WrapsAlignsAndScrolls) {
    Buffer b(Rect{0, 0, 10, 4});
    // Leading blanks of a line survive wrapping: with them "indented" fills exactly 10 columns.
    Paragraph({Line("  indented words wrap here"), Line("")}).wrap().render(b, b.area());
    EXPECT_EQ(screen_text(b), "  indented\n"
                              "words wrap\n"
                              "here      \n"
                              "          \n");

    b.reset();
    // Scrolling counts wrapped rows, not input lines: the first line breaks into three rows and
    // only 日本語 is skipped. Centring is then done per row, so the 8-column word gets 1 blank in
    // front and "ok" gets 4.
    Paragraph({Line("日本語 テキスト ok"), Line("centre")})
        .wrap()
        .alignment(Alignment::Center)
        .scroll(1)
        .render(b, b.area());
    EXPECT_EQ(screen_text(b), " テキスト \n"
                              "    ok    \n"
                              "  centre  \n"
                              "          \n");

    b.reset();
    Paragraph({Line("abcdefghijklmnopq xy")}).wrap().render(b, Rect{0, 0, 6, 4});  // a word wider than the area
    EXPECT_EQ(screen_text(b), "abcdef    \nghijkl    \nmnopq     \nxy        \n");

    b.reset();
    Line right("R");
    // A line's own alignment wins over the paragraph's, which leaves the second line at the left.
    right.alignment = Alignment::Right;
    Paragraph({right, Line("a very long line that is not wrapped")}).render(b, Rect{0, 0, 10, 2});
    EXPECT_EQ(screen_text(b), "         R\na very lon\n          \n          \n");
}

TEST(TuiParagraph, WrapKeepsStylesAcrossBreaks) {
    // "red words" fills the 9 columns exactly, while "then plain" would need 10 and so breaks once
    // more.
    std::vector<Line> lines = wrap_line(Line({Span{"red words", Style{}.fg(Color::Red)}, Span{" then plain"}}), 9);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text(), "red words");
    EXPECT_EQ(lines[0].spans[0].style.foreground, Color::Red);
    EXPECT_EQ(lines[1].text(), "then");  // the blanks at a break are dropped
    EXPECT_EQ(lines[1].spans[0].style.foreground, std::nullopt);
    EXPECT_EQ(lines[2].text(), "plain");
    // An empty line still yields one row; with none, blank lines would vanish from wrapped
    // paragraphs.
    EXPECT_EQ(wrap_line(Line(""), 5).size(), 1u);
}

// The index in the first column lets a test read from the drawn text which rows are in view.
std::vector<Row> numbered_rows(int n) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) rows.push_back(Row({Line("w" + std::to_string(i)), Line("ok")}));
    return rows;
}

TEST(TuiTable, KeepsTheSelectedRowInViewWithAGutter) {
    Buffer b(Rect{0, 0, 16, 21});
    Table table(numbered_rows(50), {Min(4), Length(4)});
    table.header(Row({"NAME", "STAT"}).style(Style{}.bold().dim()))
        .highlight_style(Style{}.bg(Color::DarkGray).bold())
        .highlight_symbol("▸ ");
    TableState state{.selected = 40};
    table.render(b, b.area(), state);
    // The header takes one of the 21 rows, leaving 20, so the smallest offset that shows row 40 is
    // 40 - 20 + 1 = 21.
    EXPECT_EQ(state.offset, 21u);  // rows 21..40 in 20 rows: the selected one last
    // The gutter is 2 wide and shifts the header as well. Of the other 14 columns, 4 go to STAT
    // and 1 to the space between, so NAME gets 9.
    EXPECT_EQ(b.row_text(0), "  NAME      STAT");
    EXPECT_EQ(b.row_text(1), "  w21       ok  ");
    EXPECT_EQ(b.row_text(20), "▸ w40       ok  ");
    EXPECT_EQ(b.at(15, 20).bg, Color::DarkGray);
    EXPECT_EQ(b.at(15, 19).bg, Color::Reset);
    EXPECT_EQ(b.at(0, 0).modifiers, kBold | kDim);

    // The offset lives in the state from draw to draw. Row 5 lies above the old offset of 21, so
    // it becomes the first row in view.
    state.selected = 5;  // moving up scrolls back just far enough
    b.reset();
    table.render(b, b.area(), state);
    EXPECT_EQ(state.offset, 5u);

    state = TableState{.selected = 99};  // past the end: the last row
    table.render(b, b.area(), state);
    // The selection counts as row 49, and the last full view of 50 rows starts at 50 - 20 = 30.
    EXPECT_EQ(state.offset, 30u);

    Buffer plain(Rect{0, 0, 10, 2});  // nothing selected: no gutter; rows of red stay red
    TableState none;
    std::vector<Row> rows = {Row({Line("日本語"), Line("x")}).style(Style{}.fg(Color::Red))};
    Table(rows, {Min(3), Length(1)}).highlight_symbol("▸ ").render(plain, plain.area(), none);
    EXPECT_EQ(plain.row_text(0), "日本語   x");
    EXPECT_EQ(plain.at(0, 0).fg, Color::Red);

    Buffer empty(Rect{0, 0, 10, 3});  // an empty table still shows its header
    TableState sel{.selected = 0, .offset = 3};
    Table({}, {Min(3)}).header(Row({"NAME"})).highlight_symbol("▸ ").render(empty, empty.area(), sel);
    // The gutter follows from a selection being set, even with no row to mark. A stale offset goes
    // back to 0.
    EXPECT_EQ(screen_text(empty), "  NAME    \n          \n          \n");
    EXPECT_EQ(sel.offset, 0u);
}

TEST(TuiTable, RowsMadeAsDrawnAreAskedForOnlyInViewAndDrawAsGivenRows) {
    std::vector<std::size_t> asked;
    // Recording each index shows both which rows the table asks for and in what order.
    auto row = [&asked](std::size_t i) {
        asked.push_back(i);
        return Row({Line("w" + std::to_string(i)), Line("ok")});
    };
    // Five rows in view under the header.
    auto draw = [](Table table, std::size_t selected, TableState& state) {
        Buffer b(Rect{0, 0, 16, 6});
        // Starting from offset 0 each time makes the view depend on the selection alone: 40 - 5 +
        // 1 = 36 is the first row asked for.
        state = TableState{.selected = selected};
        table.header(Row({"NAME", "STAT"})).highlight_symbol("▸ ").render(b, b.area(), state);
        return screen_text(b);
    };
    const std::vector<Constraint> widths = {Min(4), Length(4)};
    TableState made, given;
    // The totals differ, 1,000,000 against 50, yet the pictures must match, because row 40 is in
    // view the same way in both.
    EXPECT_EQ(draw(Table(1'000'000, row, widths), 40, made), draw(Table(numbered_rows(50), widths), 40, given));
    EXPECT_EQ(made, given);
    EXPECT_EQ(asked, (std::vector<std::size_t>{36, 37, 38, 39, 40}));
    asked.clear();
    (void)draw(Table(1'000'000, row, widths), 999'999, made);
    EXPECT_EQ(asked, (std::vector<std::size_t>{999'995, 999'996, 999'997, 999'998, 999'999}));
    asked.clear();
    Buffer empty(Rect{0, 0, 10, 3});
    TableState sel{.selected = 0, .offset = 3};
    Table(0, row, {Min(3)}).render(empty, empty.area(), sel);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(sel.offset, 0u);
}

TEST(TuiTabs, TitlesDividersAndHighlight) {
    Buffer b(Rect{0, 0, 26, 2});
    Style bar = Style{}.dim();
    // The highlight is laid over the bar's style, so dim has to be removed here or the selected
    // title would be bold and dim at once.
    Style selected = Style{}.fg(Color::Black).bg(Color::White).bold().remove_modifier(kDim);
    Tabs({Line("Overview"), Line("Runs"), Line("Env")}, 1).style(bar).highlight_style(selected).render(b, b.area());
    EXPECT_EQ(screen_text(b), " Overview │ Runs │ Env    \n                          \n");
    // " Overview " takes columns 0 to 9, the divider 10 and the padding 11, which puts the next
    // title at 12.
    EXPECT_EQ(b.at(12, 0).bg, Color::White);  // "R"
    EXPECT_EQ(b.at(12, 0).modifiers, kBold);
    EXPECT_EQ(b.at(11, 0).bg, Color::Reset);  // its padding is not highlighted
    EXPECT_EQ(b.at(3, 1).modifiers, kDim);    // the bar's style covers the whole area
}

}  // namespace
}  // namespace vlx::tui
