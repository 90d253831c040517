/*
 * Puts base64 text between the OSC 52 introducer and terminator, and refuses text whose sequence
 * would pass the limit.
 */
#include "tui/clipboard.h"

#include "util/base64.h"

namespace vlx::tui {

namespace {

constexpr std::string_view kIntroducer = "\x1b]52;c;";
constexpr std::string_view kTerminator = "\x07";

}  // namespace

std::size_t clipboard_text_limit() {
    std::size_t payload = kClipboardSequenceLimit - kIntroducer.size() - kTerminator.size();
    // Base64 makes 4 characters from every 3 bytes, so only whole groups count: 1048568 / 4 * 3 =
    // 786426 bytes.
    return payload / 4 * 3;
}

Result<std::string> clipboard_sequence(std::string_view text) {
    if (text.size() > clipboard_text_limit()) {
        return CliError::other("the text is too large for the terminal clipboard (" + std::to_string(text.size()) +
                               " bytes, at most " + std::to_string(clipboard_text_limit()) + ")");
    }
    std::string sequence(kIntroducer);
    sequence += base64_encode(text);
    sequence += kTerminator;
    return sequence;
}

}  // namespace vlx::tui
