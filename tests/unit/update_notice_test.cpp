// Version comparison, the once-a-day clock and the version-text check of the
// release check.
#include <gtest/gtest.h>

#include "commands/shared/release/update_notice.h"

namespace vlx {
using namespace shared::release;
namespace {

TEST(UpdateVersions, NewerComparesNumbersPartByPart) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // Parts are compared from the left as numbers. "1.0.0-rc1" reads as 1, 0, 0 and so equals
    // "1.0.0", which is not newer. An empty part also reads as 0, so "1..0" is 1, 0, 0 and beats
    // "1" by its length alone.
    for (const Case& c : std::initializer_list<Case>{
             {"0.23.38.1", "0.23.38", true},  // the longer list wins
             {"0.24", "0.23.38", true},
             {"0.23.38", "0.23.38", false},
             {"1.0.0-rc1", "1.0.0", false},  // a part with a suffix counts as 0
             {"0.23.4", "0.23.38", false},   // numbers, not text
             {"0.23.38", "0.23.38.1", false},
             {"+1", "0.9", true},                   // a leading plus is read
             {"18446744073709551616", "1", false},  // beyond 64 bits counts as 0
             {"", "0", false},
             {"1..0", "1", true},
         }) {
        EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
    }
}

TEST(UpdateVersions, CheckDueOncePerDay) {
    const std::uint64_t now = 1'700'000'000;
    // A day is 86,400 seconds and the limit is inclusive: one second less is not yet due.
    EXPECT_FALSE(shared::release::check_due(std::to_string(now - 86'399), now));
    EXPECT_TRUE(shared::release::check_due(std::to_string(now - 86'400), now));
    EXPECT_FALSE(shared::release::check_due("+" + std::to_string(now - 10), now));
    EXPECT_FALSE(shared::release::check_due(std::to_string(now + 100'000), now));  // in the future: not due
    // Text that is not a plain number in 64 bits counts as no earlier check, so a damaged record
    // cannot stop checks for good.
    for (const char* unreadable : {"", "+", "-5", " 5", "abc", "5x", "99999999999999999999"}) {
        EXPECT_TRUE(shared::release::check_due(unreadable, now)) << unreadable;
    }
    // Without a current time no age can be worked out, and the answer is not due.
    EXPECT_FALSE(shared::release::check_due("5", std::nullopt));  // a clock before 1970
}

TEST(UpdateVersions, VersionTextFromTheReleaseHost) {
    EXPECT_TRUE(is_valid_version_text("0.24.0"));
    EXPECT_TRUE(is_valid_version_text("1.0.0-rc.1+build.5"));
    // 64 characters is the longest text accepted; the next line is one over.
    EXPECT_TRUE(is_valid_version_text(std::string(64, '9')));
    EXPECT_FALSE(is_valid_version_text(std::string(65, '9')));
    EXPECT_FALSE(is_valid_version_text(""));
    EXPECT_FALSE(is_valid_version_text("1.0 beta"));
    // Version text ends up in the terminal notice, so an escape byte must be refused.
    EXPECT_FALSE(is_valid_version_text("1.0\x1b[2J"));
    EXPECT_FALSE(is_valid_version_text("../../x"));
    EXPECT_FALSE(is_valid_version_text("<html>"));
}

TEST(UpdateVersions, NoticeLines) {
    // The whole byte string is compared, so the colour codes and the two-space indent are part of
    // the check.
    EXPECT_EQ(shared::release::notice_text("0.24.0", "0.23.38").bytes(),
              "\x1b[1m\x1b[33mnotice:\x1b[0m A new version of vlx is available: 0.24.0 (current: 0.23.38)\n"
              "  \x1b[2mRun `vlx update` to upgrade\x1b[0m\n");
    EXPECT_TRUE(is_prerelease_version("1.0.0-rc1"));
    EXPECT_FALSE(is_prerelease_version("0.23.38"));
}

}  // namespace
}  // namespace vlx
