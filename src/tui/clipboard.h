// The system clipboard reached through the terminal: the OSC 52 sequence that asks the
// terminal (or a multiplexer in between) to replace the clipboard's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx::tui {

// The longest sequence sent: terminals and multiplexers drop longer escape strings without a
// word (tmux's limit is 1 MiB), which would look like a copy that worked.
inline constexpr std::size_t kClipboardSequenceLimit = 1024 * 1024;

// The largest text whose sequence stays within the limit.
std::size_t clipboard_text_limit();

// "ESC ] 52 ; c ; <base64 of text> BEL"; an error when the text is too large for it.
Result<std::string> clipboard_sequence(std::string_view text);

}  // namespace vlx::tui
