// Text as a terminal shows it: display columns (libutf8proc, the same on
// every machine whatever the locale) and text from outside made safe to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlx {

// The number of terminal columns plain UTF-8 text takes: wide characters
// count two, combining marks and control characters none, an invalid byte one.
// Escape sequences are not recognised (strip them first).
std::size_t text_display_width(std::string_view text);

// The longest prefix of plain text that fits in `columns` columns.
std::string_view truncate_to_display_width(std::string_view text, std::size_t columns);

// The control characters that text made safe to show keeps as they are.
enum class KeptControls : std::uint8_t {
    None,            // text shown on one line
    Tab,             // one line whose tabs stay
    LineFeedAndTab,  // text of several lines
};

// Text from outside made safe to show: C0 and C1 control characters, DEL and
// invalid UTF-8 bytes become U+FFFD, so nothing in it can move the cursor or
// start an escape sequence. The control characters of `keep` stay as they are.
std::string safe_display_text(std::string_view text, KeptControls keep = KeptControls::None);

// The text with every control character (U+0000 to U+001F and U+007F to U+009F) a space, each
// character one space; anything else, invalid bytes included, stays as it is.
std::string replace_control_chars(std::string_view text);

// Whether `safe_display_text` would change the text.
bool needs_display_scrub(std::string_view text, KeptControls keep = KeptControls::None);

}  // namespace vlx
