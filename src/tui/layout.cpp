/*
 * Divides a length among constraints and turns the result into rectangles. solve_lengths works in
 * one dimension and knows nothing of positions; split runs it along the chosen direction, then
 * adds gaps and the Flex offset. Negative totals, values and spacing count as 0, so sizes never go
 * below 0.
 */
#include "tui/layout.h"

#include <algorithm>

namespace vlx::tui {

std::vector<int> solve_lengths(int total, std::span<const Constraint> constraints, int spacing) {
    std::size_t n = constraints.size();
    std::vector<int> sizes(n, 0);
    if (n == 0) return sizes;
    total = std::max(total, 0);
    spacing = std::max(spacing, 0);
    int gaps = spacing * static_cast<int>(n - 1);
    int room = std::max(total - gaps, 0);
    int wanted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sizes[i] = std::max(constraints[i].value, 0);
        wanted += sizes[i];
    }
    if (wanted > room) {
        int excess = wanted - room;
        // Two passes from the back: Min parts give way before any Length part does. With a total
        // of 50, Length 35 and Min 40 want 75, so the Min part loses 25 and ends at 15.
        for (auto kind : {Constraint::Kind::Min, Constraint::Kind::Length}) {
            for (std::size_t i = n; i-- > 0 && excess > 0;) {
                if (constraints[i].kind != kind) continue;
                int cut = std::min(sizes[i], excess);
                sizes[i] -= cut;
                excess -= cut;
            }
        }
        return sizes;
    }
    int left = room - wanted;
    int mins = static_cast<int>(std::count_if(constraints.begin(), constraints.end(),
                                              [](const Constraint& c) { return c.kind == Constraint::Kind::Min; }));
    if (mins == 0) return sizes;
    // With 7 columns left and three Min parts, share is 2 and odd is 1, so they gain 3, 2 and 2.
    int share = left / mins;
    int odd = left % mins;
    for (std::size_t i = 0; i < n; ++i) {
        if (constraints[i].kind != Constraint::Kind::Min) continue;
        sizes[i] += share + (odd > 0 ? 1 : 0);
        if (odd > 0) --odd;
    }
    return sizes;
}

std::vector<Rect> split(const Rect& area, Direction direction, std::span<const Constraint> constraints, Flex flex,
                        int spacing) {
    bool horizontal = direction == Direction::Horizontal;
    int total = std::max(horizontal ? area.width : area.height, 0);
    std::vector<int> sizes = solve_lengths(total, constraints, spacing);
    int used = 0;
    for (int s : sizes) used += s;
    // The gap shrinks only when the spacing alone does not fit: three parts with spacing 2 in a
    // total of 3 get size 0 and a gap of min(2, 3 / 2) = 1.
    int gap =
        sizes.empty()
            ? 0
            : std::max(std::min(spacing, (total - used) / std::max<int>(1, static_cast<int>(sizes.size()) - 1)), 0);
    if (sizes.size() > 1) used += gap * static_cast<int>(sizes.size() - 1);
    int start = 0;
    if (used < total) {
        if (flex == Flex::Center) start = (total - used) / 2;
        if (flex == Flex::End) start = total - used;
    }
    std::vector<Rect> parts;
    parts.reserve(sizes.size());
    int pos = start;
    for (int s : sizes) {
        parts.push_back(horizontal ? Rect{area.x + pos, area.y, s, std::max(area.height, 0)}
                                   : Rect{area.x, area.y + pos, std::max(area.width, 0), s});
        pos += s + gap;
    }
    return parts;
}

Rect centered(const Rect& area, int width, int height) {
    width = std::clamp(width, 0, std::max(area.width, 0));
    height = std::clamp(height, 0, std::max(area.height, 0));
    return Rect{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

Rect inset(const Rect& area, int horizontal, int vertical) {
    int width = std::max(area.width - 2 * horizontal, 0);
    int height = std::max(area.height - 2 * vertical, 0);
    // The origin moves by at most half the area, so a margin that is too big gives an empty
    // rectangle inside it: width 5 with a margin of 4 starts at column 2 with width 0.
    return Rect{area.x + std::min(horizontal, std::max(area.width, 0) / 2),
                area.y + std::min(vertical, std::max(area.height, 0) / 2), width, height};
}

}  // namespace vlx::tui
