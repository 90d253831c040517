// The workspace picker's labels and its pre-selected item.
#include <gtest/gtest.h>

#include "commands/shared/sign_in/workspace_picker.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
using namespace shared::sign_in;
namespace {

// Covers two results the sign-in picker depends on: the text shown for each workspace and the
// index selected at first. The label table passes the outcome of the duplicate check straight into
// the label builder, so both functions are tested as a pair. The position table goes through a
// real config.json in a temporary directory that VELLIX_HOME points to, rewritten for each row.
TEST(WorkspacePicker, LabelsCarryTheIdOnlyWhenTwoNamesAreEqual) {
    struct Case {
        std::vector<WorkspaceEntry> entries;
        bool duplicates;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {{}, false, {}},
        {{{"w1", "Team"}}, false, {"Team"}},
        {{{"w2", "Ops"}, {"w1", "Team"}}, false, {"Ops", "Team"}},
        // Every label carries its ID, not only those of the repeated name.
        {{{"w3", "Ops"}, {"w1", "Team"}, {"w2", "Team"}}, true, {"Ops (w3)", "Team (w1)", "Team (w2)"}},
        // Byte for byte: names that differ only in case are not equal.
        {{{"w1", "team"}, {"w2", "Team"}}, false, {"team", "Team"}},
    };
    for (const Case& c : cases) {
        bool duplicates = has_duplicate_workspace_names(c.entries);
        EXPECT_EQ(duplicates, c.duplicates);
        EXPECT_EQ(workspace_picker_labels(c.entries, duplicates), c.labels);
    }
}

TEST(WorkspacePicker, PreselectsTheConfiguredDefault) {
    test::TempDir home;
    test::ScopedEnv env;
    env.set("VELLIX_HOME", home.path().string());
    const std::vector<WorkspaceEntry> entries = {{"w2", "Ops"}, {"w1", "Team"}};
    struct Case {
        std::string name;
        std::optional<std::string> config;  // none: no config.json
        std::size_t position;
    };
    // Index 0 is also the fallback, so only the listed default can prove a match. There prod names
    // w1, the second entry, giving 1; using dev's w2 by mistake would give 0. The next row
    // reverses this: ignoring the environment would find w1 and give 1.
    const std::vector<Case> cases = {
        {"no config.json", std::nullopt, 0},
        {"default listed", R"({"version":"1","defaultWorkspaceIds":{"prod":"w1","dev":"w2"}})", 1},
        {"default of another environment only", R"({"version":"1","defaultWorkspaceIds":{"dev":"w1"}})", 0},
        {"default not listed", R"({"version":"1","defaultWorkspaceIds":{"prod":"w9"}})", 0},
        {"unreadable config.json", "{ broken", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's file, so a row without a config starts with none. Removing a
        // missing file is not an error.
        std::filesystem::remove(home.path() / "config.json");
        if (c.config) test::write_file(home.path() / "config.json", *c.config);
        EXPECT_EQ(default_workspace_position(Environment::Prod, entries), c.position);
    }
}

}  // namespace
}  // namespace vlx
