// A small constraint layout for the terminal UI: an area cut into a row or a column of parts,
// each a fixed length or a minimum that takes the space left over.
//
//     auto [list, detail] = split2(inner, Direction::Horizontal, {Length(35), Min(40)});
//     Rect popup = centered(frame.area(), 60, 15);
#pragma once

#include <array>
#include <span>
#include <vector>

#include "tui/cells.h"

namespace vlx::tui {

enum class Direction { Horizontal, Vertical };

struct Constraint {
    enum class Kind { Length, Min };
    Kind kind = Kind::Length;
    int value = 0;
    bool operator==(const Constraint&) const = default;
};

inline Constraint Length(int n) { return {Constraint::Kind::Length, n}; }
inline Constraint Min(int n) { return {Constraint::Kind::Min, n}; }

// Where space left over goes when no part is a minimum (parts with a minimum take all of it).
enum class Flex { Start, Center, End };

// The sizes of parts along a length of `total`, with `spacing` between neighbours:
// - every Length part gets its value and every Min part its minimum, and the Min parts share
//   what is left (evenly, the first ones taking the odd columns);
// - when there is not enough room, Min parts shrink first (the last one first), then Length
//   parts (the last one first), down to 0, so fixed parts keep their size longest; the spacing
//   shrinks last.
std::vector<int> solve_lengths(int total, std::span<const Constraint> constraints, int spacing = 0);

// `area` cut along `direction` into one part per constraint, in order.
std::vector<Rect> split(const Rect& area, Direction direction, std::span<const Constraint> constraints,
                        Flex flex = Flex::Start, int spacing = 0);

inline std::array<Rect, 2> split2(const Rect& area, Direction direction, std::array<Constraint, 2> constraints,
                                  Flex flex = Flex::Start) {
    std::vector<Rect> parts = split(area, direction, constraints, flex);
    return {parts[0], parts[1]};
}

inline std::array<Rect, 3> split3(const Rect& area, Direction direction, std::array<Constraint, 3> constraints,
                                  Flex flex = Flex::Start) {
    std::vector<Rect> parts = split(area, direction, constraints, flex);
    return {parts[0], parts[1], parts[2]};
}

// A `width` × `height` rectangle (each cut to the area) in the middle of `area`; an odd column
// or row left over goes to the right or below.
Rect centered(const Rect& area, int width, int height);

// `area` without `horizontal` columns on each side and `vertical` rows above and below.
Rect inset(const Rect& area, int horizontal, int vertical);

}  // namespace vlx::tui
