// The app templates: cookbook branches and template sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/apps/new.h"
#include "scoped_env.h"

namespace vlx {
namespace {

using namespace apps;

// Checks the two inputs of a template download: the branch, which becomes a full Git ref, and the
// template name, which becomes a directory inside the archive. cookbook_branch_ref validates the
// branch but does not encode it; cookbook_app_template_source takes the finished ref and escapes
// it for the address.
TEST(AppsNew, CookbookBranchRules) {
    EXPECT_EQ(cookbook_branch_ref(std::nullopt).value(), "refs/heads/main");
    // The last name holds U+00A0, the first code point after the C1 controls refused below. Its
    // literal is split because a hex escape would otherwise take the following "b" as another
    // digit.
    for (const char* good : {"add-apps-workflow-template", "feature/x", "caf\xC3\xA9", "v1.2", "a}b", "a@b", "a#b",
                             "a\xC2\xA0"
                             "b"}) {
        auto ref = cookbook_branch_ref(std::string(good));
        ASSERT_TRUE(ref) << good;
        EXPECT_EQ(*ref, std::string("refs/heads/") + good);
    }
    // "@" and "}" are fine alone, but "@{" is refused as a pair. U+0080 and U+009F are the two
    // ends of the C1 control range, and the byte FF cannot occur in UTF-8.
    for (const char* bad : {"",
                            "-x",
                            "/x",
                            "x.",
                            "x/",
                            "a..b",
                            "a@{b",
                            "a//b",
                            "a b",
                            "a~b",
                            "a^b",
                            "a:b",
                            "a?b",
                            "a*b",
                            "a[b",
                            "a\\b",
                            "a\tb",
                            "a\x7f"
                            "b",
                            "a\xC2\x85"
                            "b",
                            "\xC2\x80",
                            "\xC2\x9F",
                            "a\xFF"}) {
        auto ref = cookbook_branch_ref(std::string(bad));
        ASSERT_FALSE(ref) << bad;
        EXPECT_EQ(ref.error().message(), "VELLIX_COOKBOOK_BRANCH is not a valid Git branch name.");
        EXPECT_EQ(ref.error().hint(), "Set it to a branch name such as add-apps-workflow-template.");
        EXPECT_EQ(ref.error().exit_code(), 1);
    }
}

TEST(AppsNew, TemplateSourceEncodesTheBranchAndKeepsTheTemplateInside) {
    test::ScopedEnv env;
    // A fixed host makes the whole address predictable.
    env.set("VLX_TEST_CODE_HOST_URL", "https://code.test");
    auto def = cookbook_app_template_source(std::nullopt, "refs/heads/main");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->archive_url, "https://code.test/vellix/vellix-cookbook/archive/refs/heads/main.tar.gz");
    EXPECT_EQ(def->subdirectory, "apps/templates/apps-default");

    // Slashes stay because they separate path segments. A raw "#" or "?" would cut the path short,
    // and a raw "%" would read as the start of an escape.
    auto odd = cookbook_app_template_source(std::string("starter"), "refs/heads/feat/a#b%c?d");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->archive_url,
              "https://code.test/vellix/vellix-cookbook/archive/refs/heads/feat/a%23b%25c%3Fd.tar.gz");
    EXPECT_EQ(odd->subdirectory, "apps/templates/starter");

    // An empty name is refused, unlike an absent one, which selects apps-default. The others would
    // lead out of the templates directory or deeper than one level.
    for (const char* bad : {"", "..", "a/..", "a\\b", "x/y"}) {
        EXPECT_FALSE(cookbook_app_template_source(std::string(bad), "refs/heads/main")) << bad;
    }
}

}  // namespace
}  // namespace vlx
