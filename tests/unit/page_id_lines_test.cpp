// The page-ID lines of a SKILL.md front matter.
#include <gtest/gtest.h>

#include "util/page_id_lines.h"

namespace {

// The key must begin in the first column, bare or in a matching pair of quotes, and blanks may
// stand before the colon. An indented key, a longer key or the name used as a value doesn't count.
TEST(PageIdLines, WhichLinesSetThePageId) {
    struct Case {
        const char* line;
        bool page_id;
    } cases[] = {
        {"vellix_page_id: abc\n", true},
        {"vellix_page_id:abc", true},
        {"vellix_page_id \t: abc\r\n", true},
        {"'vellix_page_id': abc\n", true},
        {"\"vellix_page_id\" : abc\n", true},
        {" vellix_page_id: abc\n", false},
        {"vellix_page_ids: abc\n", false},
        {"vellix_page_id abc\n", false},
        {"'vellix_page_id\": abc\n", false},
        {"name: vellix_page_id\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(vlx::is_page_id_frontmatter_line(c.line), c.page_id) << c.line;
}

// A matching line goes together with its own line ending, and the others keep theirs, CRLF
// included. In the last case four newlines become three.
TEST(PageIdLines, StripKeepsEveryOtherByte) {
    EXPECT_EQ(vlx::strip_page_id_lines("name: a\r\nvellix_page_id: x\r\ndescription: b"), "name: a\r\ndescription: b");
    EXPECT_EQ(vlx::strip_page_id_lines("name: a\ndescription: b"), "name: a\ndescription: b");
    EXPECT_EQ(vlx::strip_page_id_lines("vellix_page_id: x"), "");
    EXPECT_EQ(vlx::strip_page_id_lines("\n\nvellix_page_id: x\n\n"), "\n\n\n");
}

}  // namespace
