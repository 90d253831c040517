// The doctor report.
#include <gtest/gtest.h>

#include "commands/diagnostics/doctor.h"

namespace vlx {
using namespace diagnostics;
namespace {

// The widest name sets the column of the marks, and a hint goes on a line of its own below its
// check, indented to where the details start.
TEST(DoctorReport, AlignsHintsAndCountsChecks) {
    std::vector<DoctorCheck> checks = {
        {"CLI version", CheckStatus::Pass, "v1 (latest)", std::nullopt},
        {"Resolved workspace", CheckStatus::Warning, "No workspace selected.", "run it"},
    };
    std::string text = doctor_report_text(checks).plain();
    EXPECT_EQ(text, "\n"
                    "  CLI version         \u2714  v1 (latest)\n"
                    "  Resolved workspace  !  No workspace selected.\n"
                    "                         hint: run it\n"
                    "\n  1 passed, 1 warning\n\n");
    // The list becomes warning, warning once the passed check at the front is erased, which tests
    // the plural and the absence of a passed count.
    checks.push_back(checks.back());
    checks.erase(checks.begin());
    EXPECT_NE(doctor_report_text(checks).bytes().find("\n  2 warnings\n"), std::string::npos);
    checks = {checks.front()};
    // Only the status changes, and the count follows it: one passed check and no mention of
    // warnings.
    checks.front().status = CheckStatus::Pass;
    EXPECT_NE(doctor_report_text(checks).bytes().find("\n  1 passed\n"), std::string::npos);
}

TEST(DoctorReport, KeepsItsOwnStylesAndScrubsTheDetailsAndHints) {
    // A service message and a stored workspace name reach the report as details and hints.
    const std::string hostile = "a\x1b]52;c;SGVsbG8=\x07"
                                "b\x1b[2J\xc2\x9b\x7f";
    // Detail and hint take separate paths through the styling, so both carry the hostile text.
    std::vector<DoctorCheck> checks = {{"Workers access", CheckStatus::Warning, "failed: " + hostile, hostile}};
    const std::string bytes = doctor_report_text(checks).bytes();
    // Comparing raw bytes shows both sides at once: escape characters from the input are replaced
    // by U+FFFD, while those the report adds for its mark and hint are still there. Scrubbing the
    // finished line would lose the latter.
    EXPECT_EQ(
        bytes,
        "\n  Workers access  \x1b[1m\x1b[33m!\x1b[0m  failed: a\uFFFD]52;c;SGVsbG8=\uFFFDb\uFFFD[2J\uFFFD\uFFFD\n"
        "                     \x1b[1m\x1b[36mhint:\x1b[0m \x1b[2ma\uFFFD]52;c;SGVsbG8=\uFFFDb\uFFFD[2J\uFFFD\uFFFD\x1b[0m\n"
        "\n  1 warning\n\n");
}

TEST(DoctorReport, WorkspaceLabels) {
    WorkspacesCache cache;
    cache.environments["dev"]["w1"] = {"w1", "Acme"};
    // An empty name must not give a label such as " (w2)"; the ID stands alone.
    cache.environments["dev"]["w2"] = {"w2", ""};
    EXPECT_EQ(workspace_label(cache, Environment::Dev, "w1"), "Acme (w1)");
    EXPECT_EQ(workspace_label(cache, Environment::Dev, "w2"), "w2");   // empty name
    // The ID w1 is cached for dev only, and a name from there must not be shown for prod.
    EXPECT_EQ(workspace_label(cache, Environment::Prod, "w1"), "w1");  // other environment
    EXPECT_EQ(workspace_label(std::nullopt, Environment::Dev, "w1"), "w1");
}

}  // namespace
}  // namespace vlx
