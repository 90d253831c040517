// The workspace anchor of a project-as-code state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/binding.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx {
using namespace vellix_as_code;
namespace {

using test::parse;

// Checks how the workspace anchor is picked from a script's intents and stored as a pointer, and
// how a stored state is matched against the current workspace. The anchor cases run from a table
// without a previous state; two further calls pass a state in, to show what happens to the
// pointers it already holds. The second test builds states by hand and checks which of their parts
// can contradict the workspace ID.
struct AnchorCase {
    std::string label;
    std::string intents;
    std::string expected;  // the anchor resource ID, or the error message
};

TEST(VacBinding, FindsTheWorkspaceAnchor) {
    // Candidates are compared as distinct IDs: S twice is one anchor, S1 and S2 are an error. An
    // empty teamspace parent still counts as a second ID, while an empty page parent is no
    // candidate, nor is a parent of another type, and the bare 5 is passed over. A parent declared
    // in the script drops out: in the nested export b sits under a, which leaves P1, and the row's
    // parent D is a data source of db, which leaves P. Undeclared parents are listed sorted, so P1
    // comes before P2 although P2 is met first.
    const std::vector<AnchorCase> cases = {
        {"one space wins over teamspaces",
         R"([{"type":"space","resourceId":"S"},{"type":"teamspace","parent":{"type":"resourceId","resourceId":"A"}},
             {"type":"teamspace","parent":{"type":"resourceId","resourceId":"B"}}])",
         "S"},
        {"two spaces", R"([{"type":"space","resourceId":"S1"},{"type":"space","resourceId":"S2"}])",
         "The script declares multiple spaces. Keep one workspace anchor in the script."},
        {"same space twice", R"([{"type":"space","resourceId":"S"},{"type":"space","resourceId":"S"}])", "S"},
        {"teamspace parent", R"([{"type":"teamspace","parent":{"type":"resourceId","resourceId":"T"}}])", "T"},
        {"teamspace parents",
         R"([{"type":"teamspace","parent":{"type":"resourceId","resourceId":"A"}},
             {"type":"teamspace","parent":{"type":"resourceId","resourceId":""}}])",
         "The script declares teamspaces with multiple parent resourceIds. Keep one workspace anchor in the script."},
        {"two undeclared parents",
         R"([{"type":"page","resourceId":"a","parent":{"type":"resourceId","resourceId":"P2"}},
             {"type":"page","resourceId":"b","parent":{"type":"resourceId","resourceId":"P1"}}])",
         "Cannot determine the workspace: exported pages and databases have multiple undeclared parents: P1, P2."},
        {"nested export",
         R"([{"type":"page","resourceId":"a","parent":{"type":"resourceId","resourceId":"P1"}},
             {"type":"page","resourceId":"b","parent":{"type":"resourceId","resourceId":"a"}}])",
         "P1"},
        {"data source declared",
         R"([{"type":"database","resourceId":"db","parent":{"type":"resourceId","resourceId":"P"},"dataSources":[{"resourceId":"D"}]},
             {"type":"page","resourceId":"row","parent":{"type":"resourceId","resourceId":"D"}}])",
         "P"},
        {"no candidate",
         R"([{"type":"page","resourceId":"a","parent":{"type":"page_id","resourceId":"X"}},
             {"type":"page","resourceId":"b","parent":{"type":"resourceId","resourceId":""}}, 5])",
         "No workspace anchor found in the intents."},
    };
    for (const AnchorCase& c : cases) {
        auto anchored = anchor_workspace(std::nullopt, "ws1", parse(c.intents));
        // The table has no flag for success: an unexpected error is compared with the expected ID,
        // and an unexpected anchor with the expected message, so either mix-up fails.
        if (!anchored) {
            EXPECT_EQ(anchored.error().message(), c.expected) << c.label;
            continue;
        }
        // Stops the test here on a wrong size, since the lines below read the pointer at index 0.
        ASSERT_EQ(anchored->resource_id_to_resource_pointers.size(), 1u) << c.label;
        const PointerMap& pointers = anchored->resource_id_to_resource_pointers;
        EXPECT_EQ(pointers.key(0), c.expected) << c.label;
        // Both sides are parsed, so the order of the keys does not count; the compact text written
        // for a new anchor starts with id.
        EXPECT_EQ(parse(pointers.compact(0)), parse(R"({"type":"space","id":"ws1","spaceId":"ws1"})")) << c.label;
    }

    // A rerun keeps the anchor's stored pointer.
    RawState state;
    // The stored value is a plain string rather than a pointer object, so a pointer written anew
    // would show.
    state.resource_id_to_resource_pointers = test::read<PointerMap>(R"({"S":"kept"})");
    auto rerun = anchor_workspace(state, "ws1", parse(R"([{"type":"space","resourceId":"S"}])"));
    ASSERT_TRUE(rerun);
    EXPECT_EQ(rerun->resource_id_to_resource_pointers.compact(), R"({"S":"kept"})");

    // A new anchor takes its place among the stored pointers.
    state.resource_id_to_resource_pointers = test::read<PointerMap>(R"({"A":1,"Z":2})");
    // The quote in the workspace ID checks that it is escaped when the pointer is written as JSON
    // text.
    auto placed = anchor_workspace(state, "ws\"1", parse(R"([{"type":"space","resourceId":"S"}])"));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->resource_id_to_resource_pointers.compact(),
              R"({"A":1,"S":{"id":"ws\"1","spaceId":"ws\"1","type":"space"},"Z":2})");
}

TEST(VacBinding, RefusesStatesOfOtherWorkspaces) {
    RawState state;
    state.meta = StateMeta{"ws1", 1, std::nullopt, {}};
    // The page's spaceId differs from ws1 and the state is still accepted: only pointers of type
    // space are held against the workspace.
    state.resource_id_to_resource_pointers =
        test::read<PointerMap>(R"({"pg":{"type":"page","id":"p","spaceId":"other"}})");
    EXPECT_TRUE(check_state_workspace(state, "ws1"));
    auto other_meta = check_state_workspace(state, "ws2");
    ASSERT_FALSE(other_meta);
    EXPECT_EQ(other_meta.error().message(),
              "The state file was written for workspace 'ws1', but the current workspace is 'ws2'.");

    // The pointer's id matches the current workspace and its spaceId does not, which shows that
    // spaceId is the value compared and named in the message. The page before it is passed over
    // again.
    state.resource_id_to_resource_pointers = test::read<PointerMap>(
        R"({"pg":{"type":"page","id":"p","spaceId":"other"},"sp":{"type":"space","id":"ws1","spaceId":"wsX"}})");
    auto mapped = check_state_workspace(state, "ws1");
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().message(),
              "The state file maps resourceId 'sp' to workspace 'wsX', but the current workspace is 'ws1'.");

    // Without meta and without a space pointer nothing contradicts the workspace, so the state is
    // accepted.
    RawState no_meta;
    no_meta.resource_id_to_resource_pointers =
        test::read<PointerMap>(R"({"pg":{"type":"page","id":"p","spaceId":"other"}})");
    EXPECT_TRUE(check_state_workspace(no_meta, "ws1"));
}

}  // namespace
}  // namespace vlx
