// The clipboard sequence.
#include <gtest/gtest.h>

#include "tui/clipboard.h"

namespace vlx::workers::tui {
namespace {

// Checks that clipboard text becomes an OSC 52 escape sequence with a base64 payload, and that
// text over the size limit is refused with an error naming both sizes.
TEST(WorkersTuiClipboard, BuildsTheSequenceWithinTheLimit) {
    // Four bytes encode as two groups: the first three give "aGkK", the lone 0x1b gives "Gw=="
    // with padding.
    EXPECT_EQ(vlx::tui::clipboard_sequence("hi\n\x1b").value(), "\x1b]52;c;aGkKGw==\x07");
    EXPECT_EQ(vlx::tui::clipboard_sequence("").value(), "\x1b]52;c;\x07");
    std::size_t limit = vlx::tui::clipboard_text_limit();
    Result<std::string> largest = vlx::tui::clipboard_sequence(std::string(limit, 'a'));
    ASSERT_TRUE(largest);
    EXPECT_LE(largest->size(), vlx::tui::kClipboardSequenceLimit);
    EXPECT_GT(largest->size() + 4, vlx::tui::kClipboardSequenceLimit);  // one more group would not fit
    // One byte past the limit must start another four-character group.
    Result<std::string> too_large = vlx::tui::clipboard_sequence(std::string(limit + 1, 'a'));
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message(), "the text is too large for the terminal clipboard (" +
                                               std::to_string(limit + 1) + " bytes, at most " + std::to_string(limit) +
                                               ")");
}

}  // namespace
}  // namespace vlx::workers::tui
