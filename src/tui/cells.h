// The drawing surface of the full-screen terminal UI: a grid of styled cells that a frame is
// drawn into, and the escape sequences that turn the previous frame into the next one by
// rewriting only the cells that changed.
//
//     Buffer previous(Rect{0, 0, 80, 24}), next(previous.area());
//     next.set_string(2, 1, "Workers", Style{}.fg(Color::Cyan).bold());
//     std::string bytes = render_diff(previous, next);   // write to the terminal, then swap
//
// Text is drawn by display columns (libutf8proc widths): a wide character takes two cells, the
// second one a continuation with an empty symbol; combining marks join the character before
// them. Control characters, escapes and invalid UTF-8 never reach a cell: they are drawn as
// U+FFFD, so text from outside cannot move the cursor or change the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::tui {

// The sixteen named terminal colours and the terminal's default. DarkGray is bright black
// (SGR 90), Gray is the normal white (SGR 37) and White the bright one (SGR 97).
enum class Color : std::uint8_t {
    Reset,
    Black,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    Gray,
    DarkGray,
    LightRed,
    LightGreen,
    LightYellow,
    LightBlue,
    LightMagenta,
    LightCyan,
    White,
};

// Text attributes, as a bit set.
enum Modifier : std::uint8_t {
    kNoModifier = 0,
    kBold = 1 << 0,
    kDim = 1 << 1,
    kItalic = 1 << 2,
    kUnderlined = 1 << 3,
    kReversed = 1 << 4,
};

// A change of style laid over what a cell already has: colours that are set replace the
// cell's, `add` modifiers are switched on and `sub` ones off.
struct Style {
    std::optional<Color> foreground;
    std::optional<Color> background;
    std::uint8_t add = kNoModifier;
    std::uint8_t sub = kNoModifier;

    Style fg(Color color) const;
    Style bg(Color color) const;
    Style bold() const;
    Style dim() const;
    Style reversed() const;
    Style add_modifier(std::uint8_t modifiers) const;
    Style remove_modifier(std::uint8_t modifiers) const;
    // `other` laid over this style.
    Style patch(const Style& other) const;
    bool operator==(const Style&) const = default;
};

struct Cell {
    // One character with its combining marks; "" for the second column of a wide character.
    std::string symbol = " ";
    Color fg = Color::Reset;
    Color bg = Color::Reset;
    std::uint8_t modifiers = kNoModifier;

    void set_style(const Style& style);
    bool operator==(const Cell&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int left() const { return x; }
    int top() const { return y; }
    int right() const { return x + width; }    // one past the last column
    int bottom() const { return y + height; }  // one past the last row
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int col, int row) const { return col >= x && col < right() && row >= y && row < bottom(); }
    Rect intersection(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

class Buffer {
public:
    Buffer() = default;
    explicit Buffer(Rect area);

    const Rect& area() const { return area_; }
    // The cell at a position inside the area (positions outside are a programming error).
    Cell& at(int col, int row);
    const Cell& at(int col, int row) const;

    // Every cell blank with the default style.
    void reset();
    // A new size; every cell blank.
    void resize(Rect area);
    // Lays `style` over every cell of `area` (clipped to the buffer).
    void set_style(const Rect& area, const Style& style);
    // Blanks `area`: space, default colours, no modifiers.
    void clear(const Rect& area);

    // Draws `text` from (col, row) on one line, stopping at the buffer's right edge or after
    // `max_width` columns; a wide character that does not fit whole is left out. Line feeds
    // and other control characters are drawn as U+FFFD. Returns the column after the text.
    int set_string(int col, int row, std::string_view text, const Style& style, int max_width = -1);

    // Puts one symbol (a one-column character) at a position inside the area with `style` laid
    // over the cell's; a wide character it partly covers is blanked.
    void set_symbol(int col, int row, std::string_view symbol, const Style& style);

    // The cells of one row as text (continuations skipped), for tests and debugging.
    std::string row_text(int row) const;

    bool operator==(const Buffer&) const = default;

private:
    std::size_t index(int col, int row) const;
    // Before the cell at (col, row) is overwritten: the rest of a wide character it belongs to
    // (its first half, or the continuation cells after it) becomes blank.
    void release_wide(int col, int row);

    Rect area_;
    std::vector<Cell> cells_;
};

// The escape sequences that turn a screen showing `previous` into one showing `next` (both of
// the same area): cursor moves, SGR changes and the changed cells' symbols, ending with the
// style reset. Empty when nothing changed. The cursor is left wherever the last cell put it.
std::string render_diff(const Buffer& previous, const Buffer& next);

// The SGR sequence that sets exactly this cell's colours and modifiers ("\x1b[0;...m").
std::string sgr_of(const Cell& cell);

// The number of columns of one character (a code point): 0, 1 or 2; control characters 0.
int code_point_width(char32_t cp);

}  // namespace vlx::tui
