// Confirming a change: --yes, the question, and the refusal where no one can be asked.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/shared/confirm/confirm.h"

namespace vlx {
namespace {

using shared::confirm::ask_or_require_yes;
using shared::confirm::require_yes;

CliError refusal() { return CliError::usage("Removing this requires --yes").with_hint("Pass --yes to confirm."); }

// Each case: the flags, what the question would answer, and what comes out. The question is asked
// only without --yes and where someone can be asked; its answer or failure is passed on as it is.
TEST(Confirm, YesGoesOnAndOnlyATerminalIsAsked) {
    struct Case {
        bool yes;
        bool can_ask;
        std::optional<bool> answer;  // none: the question fails
        int asked;
        std::optional<bool> result;  // none: an error
        std::string message;
    };
    const Case cases[] = {
        {true, true, false, 0, true, ""},
        {true, false, false, 0, true, ""},
        {false, true, true, 1, true, ""},
        {false, true, false, 1, false, ""},
        {false, true, std::nullopt, 1, std::nullopt, "Failed to read confirmation"},
        {false, false, true, 0, std::nullopt, "Removing this requires --yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yes=" << c.yes << " can_ask=" << c.can_ask);
        int asked = 0;
        Result<bool> got = ask_or_require_yes(c.yes, c.can_ask, refusal(), [&]() -> Result<bool> {
            ++asked;
            if (!c.answer) return context_read_confirmation(nullptr);
            return *c.answer;
        });
        EXPECT_EQ(asked, c.asked);
        if (c.result) {
            ASSERT_TRUE(got);
            EXPECT_EQ(got.value(), *c.result);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), c.message);
        }
    }
}

// The refusal is the caller's own error, kind, hint and exit status unchanged.
TEST(Confirm, RefusalIsTheCallersError) {
    Result<bool> refused = ask_or_require_yes(false, false, refusal(), [] { return Result<bool>(true); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CliError::Kind::Usage);
    EXPECT_EQ(refused.error().hint().value_or(""), "Pass --yes to confirm.");
    EXPECT_EQ(refused.error().exit_code(), refusal().exit_code());

    EXPECT_TRUE(require_yes(true, refusal()));
    Status never_asked = require_yes(false, refusal());
    ASSERT_FALSE(never_asked);
    EXPECT_EQ(never_asked.error().message(), "Removing this requires --yes");

    CliError common = shared::confirm::cannot_confirm();
    EXPECT_EQ(common.message(), "Cannot confirm in a non-interactive environment.");
    EXPECT_EQ(common.hint().value_or(""), "Use --yes to skip the confirmation prompt.");
    EXPECT_EQ(common.exit_code(), 1);
}

// Without a terminal the question form refuses before anything is read.
TEST(Confirm, QuestionWithoutATerminalRefuses) {
    Result<bool> refused =
        shared::confirm::confirm_or_require_yes(false, "Remove it?", shared::confirm::cannot_confirm(), false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Cannot confirm in a non-interactive environment.");
    EXPECT_TRUE(shared::confirm::confirm_or_require_yes(true, "Remove it?", refusal(), false).value());
}

}  // namespace
}  // namespace vlx
